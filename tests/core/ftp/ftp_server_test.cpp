#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/ftp/ftp_client.h"
#include "mail/mail_peers.h"
#include "support/cli_run.h"
#include "support/sandbox.h"

namespace sky::ftp {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;

// pyftpdlib on a loopback port, user "jane" / "secret", serving `root`.
class FtpServer {
public:
    explicit FtpServer(std::string root, std::string cert = {}, std::string key = {}, int port = 0)
        : root_(std::move(root)), port_(port ? port : test::FreePort()) {
        Start(cert, key, 0);
    }
    bool Start(const std::string& cert, const std::string& key, int limit, int stallAfter = 0) {
        process_.Stop();
        std::vector<std::string> argv{"/usr/bin/python3",    FTP_SERVER_SCRIPT, "--port",
                                      std::to_string(port_), "--root",          root_};
        if (!cert.empty()) argv.insert(argv.end(), {"--cert", cert, "--key", key});
        if (limit) argv.insert(argv.end(), {"--limit", std::to_string(limit)});
        if (stallAfter) argv.insert(argv.end(), {"--stall-after", std::to_string(stallAfter)});
        ok_ = process_.Start(argv, root_ + "/../server.log") && test::WaitForPort(port_);
        return ok_;
    }
    void Stop() { process_.Stop(); }
    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    std::string root_;
    int port_;
    test::ChildProcess process_;
    bool ok_ = false;
};

// vsftpd serving `root` read-only to anonymous users over explicit TLS only.
class TlsFtpServer {
public:
    TlsFtpServer(const std::string& dir, const test::TestCert& cert, int port = 0)
        : port_(port ? port : test::FreePort()) {
        fs::create_directories(dir + "/empty");
        test::WriteFile(dir + "/vsftpd.conf",
                        "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" + std::to_string(port_) +
                            "\nbackground=NO\nanonymous_enable=YES\nanon_root=" + dir +
                            "/root\nno_anon_password=YES\nlocal_enable=NO\nwrite_enable=NO\n"
                            "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\n"
                            "force_anon_data_ssl=YES\nrequire_ssl_reuse=NO\nrsa_cert_file=" +
                            cert.cert + "\nrsa_private_key_file=" + cert.key +
                            "\nseccomp_sandbox=NO\nrun_as_launching_user=YES\nsecure_chroot_dir=" + dir +
                            "/empty\nxferlog_enable=NO\n");
        ok_ = process_.Start({"/usr/sbin/vsftpd", dir + "/vsftpd.conf"}, dir + "/vsftpd.log") &&
              test::WaitForPort(port_);
    }
    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    int port_;
    test::ChildProcess process_;
    bool ok_ = false;
};

class FtpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = box.path("root");
        local = box.path("local");
        fs::create_directories(root + "/sub");
        fs::create_directories(local);
        test::WriteFile(root + "/a.txt", "hello\r\nworld\n");
    }
    FtpSite Site(int port, Protocol p = Protocol::Ftp) {
        FtpSite s;
        s.protocol = p;
        s.host = "127.0.0.1";
        s.port = port;
        s.user = "jane";
        s.password = "secret";
        s.knownHostsFile = box.path("known_hosts");
        return s;
    }
    static std::string Bytes(size_t n) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
        return s;
    }

    test::Sandbox box;
    std::string root, local;
};

TEST_F(FtpServerTest, ListWalkGetPutFolderAndEmptyFile) {
    FtpServer server(root);
    ASSERT_TRUE(server.ok());
    FtpClient client(Site(server.port()));
    std::vector<FtpEntry> entries;
    FtpResult r = client.Connect("/", &entries);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(entries.size(), 2u);
    for (const FtpEntry& e : entries) {
        if (e.name == "sub") {
            EXPECT_TRUE(e.folder);
        } else {
            EXPECT_EQ(e.name, "a.txt");
            EXPECT_EQ(e.size, 13u);
            EXPECT_GT(e.modified, 0);
        }
    }

    // Binary both ways: CR LF and every byte value arrive as they left.
    r = client.Get("/a.txt", local + "/a.txt");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(test::ReadFile(local + "/a.txt"), "hello\r\nworld\n");
    std::string data = Bytes(300000);
    test::WriteFile(local + "/bin.dat", data);
    r = client.Put(local + "/bin.dat", "/sub/bin file.dat");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(test::ReadFile(root + "/sub/bin file.dat"), data);

    ASSERT_TRUE(client.MakeFolder(OpenFolder("/sub/", "new")).ok);
    EXPECT_TRUE(fs::is_directory(root + "/sub/new"));
    r = client.CreateEmpty("/sub/new/empty.htm");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_TRUE(fs::exists(root + "/sub/new/empty.htm"));
    r = client.Get("/sub/new/empty.htm", local + "/empty.htm");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(fs::file_size(local + "/empty.htm"), 0u);

    ASSERT_TRUE(client.List(OpenFolder("/", "sub"), &entries).ok);
    ASSERT_EQ(entries.size(), 2u);
    FtpEntry st;
    ASSERT_TRUE(client.Stat("/sub/bin file.dat", &st).ok);
    EXPECT_EQ(st.size, data.size());
    EXPECT_GT(st.modified, 0);

    r = client.Get("/missing.txt", local + "/missing.txt");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.starts_with("Could not get file")) << r.error;
    EXPECT_FALSE(fs::exists(local + "/missing.txt"));
    EXPECT_FALSE(fs::exists(local + "/.missing.txt.part"));
    EXPECT_FALSE(client.MakeFolder("/sub/new").ok);  // already there
}

TEST_F(FtpServerTest, RefusedLoginAndNoServer) {
    FtpServer server(root);
    ASSERT_TRUE(server.ok());
    FtpSite site = Site(server.port());
    site.password = "wrong";
    FtpClient client(site);
    FtpResult r = client.Connect("/", nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.untrusted);
    EXPECT_EQ(r.error, "Connection Failed: the server refused the user name or password");
    EXPECT_EQ(r.replyCode, 530);
    server.Stop();
    FtpClient gone(Site(server.port()));
    r = gone.Connect("/", nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.starts_with("Connection Failed: ")) << r.error;
}

TEST_F(FtpServerTest, GetAndPutResumeAfterACutConnection) {
    std::string data = Bytes(1 << 20);
    test::WriteFile(root + "/big.bin", data);
    FtpServer server(root);
    ASSERT_TRUE(server.Start({}, {}, 256 * 1024));
    FtpClient client(Site(server.port()));
    // The server goes away mid-transfer.
    auto cutAt = [&](uint64_t at) {
        return [&server, at](uint64_t done, uint64_t) {
            if (done >= at) server.Stop();
            return true;
        };
    };
    FtpResult r = client.Get("/big.bin", local + "/big.bin", cutAt(200000));
    ASSERT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_FALSE(fs::exists(local + "/big.bin"));
    uint64_t part = fs::file_size(local + "/.big.bin.part");
    EXPECT_GE(part, 200000u);
    ASSERT_LT(part, data.size());

    ASSERT_TRUE(server.Start({}, {}, 0));
    uint64_t firstDone = 0;
    r = client.Get(
        "/big.bin", local + "/big.bin",
        [&](uint64_t done, uint64_t total) {
            if (!firstDone && done) firstDone = done;
            if (total) EXPECT_EQ(total, data.size());
            return true;
        },
        true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GE(firstDone, part);  // continued, not started over
    EXPECT_EQ(test::ReadFile(local + "/big.bin"), data);
    EXPECT_FALSE(fs::exists(local + "/.big.bin.part"));

    ASSERT_TRUE(server.Start({}, {}, 256 * 1024));
    r = client.Put(local + "/big.bin", "/sub/up.bin", cutAt(200000));
    ASSERT_FALSE(r.ok);
    ASSERT_TRUE(server.Start({}, {}, 0));
    ASSERT_LT(fs::file_size(root + "/sub/up.bin"), data.size());
    r = client.Put(local + "/big.bin", "/sub/up.bin", {}, true);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(test::ReadFile(root + "/sub/up.bin"), data);
}

// A server that stops sending without closing: the stall limit ends the
// transfer, and the part stays for a resume.
TEST_F(FtpServerTest, ASilentTransferTimesOut) {
    test::WriteFile(root + "/big.bin", Bytes(1 << 20));
    FtpServer server(root);
    ASSERT_TRUE(server.Start({}, {}, 0, 100000));
    FtpClient client(Site(server.port()));
    client.timeoutSeconds = 2;
    FtpResult r = client.Get("/big.bin", local + "/big.bin");
    ASSERT_FALSE(r.ok);
    EXPECT_FALSE(r.cancelled);
    EXPECT_TRUE(r.error.starts_with("Could not get file: no data for 2 seconds")) << r.error;
    EXPECT_FALSE(fs::exists(local + "/big.bin"));
    EXPECT_EQ(fs::file_size(local + "/.big.bin.part"), 100000u);
}

TEST_F(FtpServerTest, CancelFromAnotherThread) {
    test::WriteFile(root + "/big.bin", Bytes(1 << 20));
    FtpServer server(root);
    ASSERT_TRUE(server.Start({}, {}, 128 * 1024));
    FtpClient client(Site(server.port()));
    std::atomic<uint64_t> seen{0};
    std::thread stopper([&] {
        test::WaitFor([&] { return seen.load() > 0; });
        client.Cancel();
    });
    FtpResult r = client.Get("/big.bin", local + "/big.bin", [&](uint64_t done, uint64_t) {
        seen = done;
        return true;
    });
    stopper.join();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(fs::exists(local + "/big.bin"));
    // The next operation is not cancelled by the last one's flag.
    EXPECT_TRUE(client.List("/", nullptr).ok);
}

TEST_F(FtpServerTest, UntrustedCertificateRefusedThenAcceptedOnce) {
    for (const char* d : {"tls1/root", "tls2/root"}) fs::create_directories(box.path(d));
    test::WriteFile(box.path("tls1/root/a.txt"), "hello\r\nworld\n");
    test::TestCert cert = test::MakeCert(box.path("tls1"));
    int port = 0;
    FtpSite site;
    {
        TlsFtpServer server(box.path("tls1"), cert);
        ASSERT_TRUE(server.ok());
        port = server.port();
        site = Site(port, Protocol::FtpTls);
        site.user = site.password = "";
        // This vsftpd does not change root: paths are the machine's.
        std::string top = box.path("tls1/root/");
        FtpResult r = FtpClient(site).Connect(top, nullptr);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.untrusted);
        EXPECT_TRUE(r.error.starts_with("Connection Failed: the server's certificate is not trusted"))
            << r.error;

        site.acceptNewKey = true;
        std::vector<FtpEntry> entries;
        r = FtpClient(site).Connect(top, &entries);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_EQ(entries.size(), 1u);  // vsftpd has no MLSD: its plain listing was read
        EXPECT_EQ(entries[0].name, "a.txt");
        site.acceptNewKey = false;
        FtpClient pinned(site);
        r = pinned.Connect(top, nullptr);
        ASSERT_TRUE(r.ok) << r.error;
        ASSERT_TRUE(pinned.Get(top + "a.txt", local + "/a.txt").ok);
        EXPECT_EQ(test::ReadFile(local + "/a.txt"), "hello\r\nworld\n");
    }
    // Another key on the same host and port is not the accepted one.
    test::TestCert other = test::MakeCert(box.path("tls2"));
    TlsFtpServer server(box.path("tls2"), other, port);
    ASSERT_TRUE(server.ok());
    FtpResult r = FtpClient(site).Connect("/", nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.untrusted);
    EXPECT_NE(r.error.find("CHANGED"), std::string::npos) << r.error;
}

// OpenSSH's sshd in a private configuration on a loopback port. With
// `authorizedKeys`, the user running the test logs in with that key.
class Sshd {
public:
    explicit Sshd(const std::string& dir, int port = 0, const std::string& authorizedKeys = {})
        : port_(port ? port : test::FreePort()) {
        fs::create_directories(dir);
        test::ChildProcess keygen;
        if (!keygen.Start({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir + "/host_key"},
                          dir + "/keygen.log") ||
            keygen.Wait() != 0)
            return;
        if (::geteuid() == 0) fs::create_directories("/run/sshd");  // sshd's own empty folder when root
        test::WriteFile(
            dir + "/sshd_config",
            "Port " + std::to_string(port_) + "\nListenAddress 127.0.0.1\nHostKey " + dir +
                "/host_key\nPidFile none\nUsePAM no\nStrictModes no\nSubsystem sftp internal-sftp\n"
                "PasswordAuthentication yes\n" +
                (authorizedKeys.empty() ? std::string("PubkeyAuthentication no\n")
                                        : "PubkeyAuthentication yes\nAuthorizedKeysFile " + authorizedKeys +
                                              "\nPermitRootLogin prohibit-password\n"));
        ok_ = process_.Start({"/usr/sbin/sshd", "-D", "-e", "-f", dir + "/sshd_config"}, dir + "/sshd.log") &&
              test::WaitForPort(port_);
    }
    bool ok() const { return ok_; }
    int port() const { return port_; }

private:
    int port_;
    test::ChildProcess process_;
    bool ok_ = false;
};

TEST_F(FtpServerTest, SftpHostKeyRefusedThenAcceptedOnce) {
    FtpSite site;
    {
        Sshd sshd(box.path("ssh1"));
        if (!sshd.ok()) GTEST_SKIP() << "sshd could not run here";
        site = Site(sshd.port(), Protocol::Sftp);
        site.user = "nobody";
        FtpResult r = FtpClient(site).Connect("/", nullptr);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.untrusted);
        EXPECT_EQ(r.error, "Connection Failed: the server's host key is not known");

        site.acceptNewKey = true;
        r = FtpClient(site).Connect("/", nullptr);
        EXPECT_FALSE(r.untrusted);  // past the key; the account is refused
        EXPECT_EQ(r.error, "Connection Failed: the server refused the user name or password");
        EXPECT_NE(test::ReadFile(site.knownHostsFile).find("ssh-ed25519 "), std::string::npos);
        site.acceptNewKey = false;
        r = FtpClient(site).Connect("/", nullptr);
        EXPECT_FALSE(r.untrusted) << r.error;

        // A second server on the same machine, another port, another key: a
        // stranger, not a changed key, and accepting it keeps the first.
        Sshd second(box.path("ssh4"));
        ASSERT_TRUE(second.ok());
        FtpSite other = Site(second.port(), Protocol::Sftp);
        other.user = "nobody";
        r = FtpClient(other).Connect("/", nullptr);
        EXPECT_EQ(r.error, "Connection Failed: the server's host key is not known");
        other.acceptNewKey = true;
        EXPECT_FALSE(FtpClient(other).Connect("/", nullptr).untrusted);
        other.acceptNewKey = false;
        EXPECT_FALSE(FtpClient(other).Connect("/", nullptr).untrusted);
        r = FtpClient(site).Connect("/", nullptr);
        EXPECT_FALSE(r.untrusted) << r.error;
    }
    Sshd other(box.path("ssh2"), site.port);
    ASSERT_TRUE(other.ok());
    FtpResult r = FtpClient(site).Connect("/", nullptr);
    EXPECT_TRUE(r.untrusted);
    EXPECT_EQ(r.error, "Connection Failed: the server's host key has CHANGED since it was accepted");
}

// A real SFTP session: the test's user logs in with a key of its own.
TEST_F(FtpServerTest, SftpListGetPutAndFolderWithAKey) {
    const std::string dir = box.path("ssh3");
    fs::create_directories(dir);
    test::ChildProcess keygen;
    ASSERT_TRUE(keygen.Start({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", dir + "/user_key"},
                             dir + "/keygen.log"));
    ASSERT_EQ(keygen.Wait(), 0);
    Sshd sshd(dir + "/server", 0, dir + "/user_key.pub");
    if (!sshd.ok()) GTEST_SKIP() << "sshd could not run here";
    const char* user = std::getenv("USER");
    FtpSite site = Site(sshd.port(), Protocol::Sftp);
    site.user = user && *user ? user : (::geteuid() == 0 ? "root" : "");
    if (site.user.empty()) GTEST_SKIP() << "no user name to log in as";
    site.password.clear();
    site.privateKeyFile = dir + "/user_key";
    site.acceptNewKey = true;
    FtpClient client(site);
    const std::string top = root + "/";
    std::vector<FtpEntry> entries;
    FtpResult r = client.Connect(top, &entries);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(entries.size(), 2u);

    const std::string data = Bytes(300000);
    test::WriteFile(local + "/up.bin", data);
    r = client.Put(local + "/up.bin", top + "sub/up.bin");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(test::ReadFile(root + "/sub/up.bin"), data);
    r = client.Get(top + "sub/up.bin", local + "/back.bin");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(test::ReadFile(local + "/back.bin"), data);
    ASSERT_TRUE(client.MakeFolder(top + "made").ok);
    EXPECT_TRUE(fs::is_directory(root + "/made"));
    r = client.Get(top + "missing.bin", local + "/missing.bin");
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(fs::exists(local + "/missing.bin"));
    EXPECT_FALSE(fs::exists(local + "/.missing.bin.part"));
}

TEST_F(FtpServerTest, CliListGetPutAndExitStatus) {
    FtpServer server(root);
    ASSERT_TRUE(server.ok());
    test::WriteFile(box.path("pw"), "secret\n");
    std::string base = "ftp://jane@127.0.0.1:" + std::to_string(server.port());
    std::string auth = " ftp --password-file '" + box.path("pw") + "' ";
    auto run = test::RunCli(SKYHARBOR_CLI_PATH, box, auth + "list " + base + "/");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("File\t13\t"), std::string::npos) << run.out;
    run = test::RunCli(SKYHARBOR_CLI_PATH, box, auth + "get " + base + "/a.txt '" + local + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(test::ReadFile(local + "/a.txt"), "hello\r\nworld\n");
    EXPECT_NE(run.err.find("13 / 13 bytes"), std::string::npos) << run.err;
    run = test::RunCli(SKYHARBOR_CLI_PATH, box, auth + "put '" + local + "/a.txt' " + base + "/sub/");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(root + "/sub/a.txt"));
    run = test::RunCli(SKYHARBOR_CLI_PATH, box, auth + "mkdir " + base + "/sub/made");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_directory(root + "/sub/made"));
    run = test::RunCli(SKYHARBOR_CLI_PATH, box, auth + "get " + base + "/nothing '" + local + "/n'");
    EXPECT_EQ(run.status, 1);
    run = test::RunCli(SKYHARBOR_CLI_PATH, box, " ftp list ftp://jane:secret@127.0.0.1:1/");
    EXPECT_EQ(run.status, 2);  // a password on the command line is refused
}

}  // namespace
}  // namespace sky::ftp
