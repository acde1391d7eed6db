#include <gtest/gtest.h>

#include "core/app/ad_box.h"

namespace sky {
namespace {

TEST(AdRotation, DelayBelowTenOrRotateOffDisables) {
    EXPECT_FALSE(AdRotationOf(1, 5).enabled);
    EXPECT_FALSE(AdRotationOf(1, 9).enabled);
    EXPECT_FALSE(AdRotationOf(1, -60).enabled);
    EXPECT_FALSE(AdRotationOf(0, 60).enabled);
    AdRotation at10 = AdRotationOf(1, 10);
    EXPECT_TRUE(at10.enabled);
    EXPECT_EQ(at10.periodMs, 10000);
    // A huge delay still gives a positive period instead of wrapping round.
    AdRotation huge = AdRotationOf(7, 2000000000);
    EXPECT_TRUE(huge.enabled);
    EXPECT_GT(huge.periodMs, 0);
}

TEST(AdBox, OnlyTheAdHostOverHttp) {
    const std::string host = "127.0.0.1:7780";
    EXPECT_TRUE(IsAdHostAddress(AdSourceUrl(host), host));
    EXPECT_TRUE(IsAdHostAddress("HTTP://127.0.0.1:7780", host));
    EXPECT_TRUE(IsAdHostAddress("https://ads.example.org/x.css", "ads.example.org:443"));
    EXPECT_TRUE(IsAdHostAddress("http://Ads.Example.org/x.png", "ads.example.org"));
    EXPECT_FALSE(IsAdHostAddress("http://127.0.0.1:7781/scripts/adserv.dll", host));
    EXPECT_FALSE(IsAdHostAddress("http://127.0.0.1/scripts/adserv.dll", host));
    EXPECT_FALSE(IsAdHostAddress("http://127.0.0.1:7780@evil.example/", host));
    EXPECT_FALSE(IsAdHostAddress("http://127.0.0.1:7780.evil.example/", host));
    EXPECT_FALSE(IsAdHostAddress("ftp://127.0.0.1:7780/", host));
    EXPECT_FALSE(IsAdHostAddress("file:///etc/passwd", host));
    EXPECT_FALSE(IsAdHostAddress("", host));
}

TEST(AdBox, NavigationsOtherThanTheAdLeaveTheBox) {
    const std::string file = "file:///tmp/skyharbor-x/ad.htm";
    EXPECT_EQ(ClassifyAdNavigation(file, file), AdNavigation::Show);
    EXPECT_EQ(ClassifyAdNavigation("about:blank", file), AdNavigation::Show);
    EXPECT_EQ(ClassifyAdNavigation("http://elsewhere.example/page", file), AdNavigation::OpenInMain);
    EXPECT_EQ(ClassifyAdNavigation("HTTPS://elsewhere.example/", file), AdNavigation::OpenInMain);
    EXPECT_EQ(ClassifyAdNavigation("file:///etc/passwd", file), AdNavigation::Drop);
    EXPECT_EQ(ClassifyAdNavigation(file + "x", file), AdNavigation::Drop);
    EXPECT_EQ(ClassifyAdNavigation("javascript:alert(1)", file), AdNavigation::Drop);
    EXPECT_EQ(ClassifyAdNavigation("skycommand://search", file), AdNavigation::Drop);
    // With no ad file yet, nothing local shows.
    EXPECT_EQ(ClassifyAdNavigation("", ""), AdNavigation::Drop);
}

}  // namespace
}  // namespace sky
