// Secure connects that cannot succeed must fail at the connect, with a reason
// a person can act on; and every network connect keeps to the time-out set.
//
// Against pymodbus's TLS server requiring a client certificate signed by the
// test CA (TLS 1.3, the default of both sides): on TLS 1.3 our side of the
// handshake ends before the server looks at our certificate, so a refusal
// comes after it as an alert.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "peers/PeerFixture.h"
#include "peers/TarquelLink.h"

using namespace kvpeers;
using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

TEST(PymodbusTls, RefusedClientCertificateFailsTheConnect)
{
    const Certs& c = Certs::shared();
    ASSERT_TRUE(c.ok()) << c.error();
    PymodbusSlave slave(PymodbusSlave::Kind::Tls, {.certs = &c});
    ASSERT_TRUE(slave.ok()) << slave.log();
    // A certificate of another CA, with ca.crt of the test CA beside it so our
    // side trusts the server: only the server has a reason to refuse.
    TempDir dir;
    std::filesystem::copy_file(c.untrustedCert, dir.file("client.crt"));
    std::filesystem::copy_file(c.untrustedKey, dir.file("client.key"));
    std::filesystem::copy_file(c.caCert, dir.file("ca.crt"));
    TqLink link =
        TqLink::tls("localhost", slave.port(), dir.file("client.crt"), dir.file("client.key"), {.timeout = 2000});
    EXPECT_FALSE(link.valid()) << "connect reported success with a refused certificate (handle " << link.handle()
                               << ")";
    EXPECT_TRUE(contains(link.sslError(), "client certificate")) << "reason: \"" << link.sslError() << "\"";

    // The certificate the server takes still connects and works.
    TqLink good = TqLink::tls("localhost", slave.port(), c.clientCert, c.clientKey, {.timeout = 2000});
    ASSERT_TRUE(good.valid()) << good.describe() << "\n" << slave.log();
    Exchange x = good.read(1, 3, 1, 4);
    EXPECT_EQ(x.result, 0);
    EXPECT_EQ(x.words[0], wireHolding(0));
}

// kvsim's TLS server (OpenSSL behind asio) says why with an alert: the
// reason names it.
TEST(KvsimTlsClientCertificate, RefusalAlertIsTheConnectFailure)
{
    const Certs& c = Certs::shared();
    ASSERT_TRUE(c.ok()) << c.error();
    Kvsim sim({"--tls", "0", "--cert", c.serverCert, "--key", c.serverKey, "--ca", c.caCert, "--require-client-cert"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    TempDir dir;
    std::filesystem::copy_file(c.untrustedCert, dir.file("client.crt"));
    std::filesystem::copy_file(c.untrustedKey, dir.file("client.key"));
    std::filesystem::copy_file(c.caCert, dir.file("ca.crt"));
    TqLink link =
        TqLink::tls("localhost", sim.port(), dir.file("client.crt"), dir.file("client.key"), {.timeout = 2000});
    EXPECT_FALSE(link.valid()) << "connect reported success with a refused certificate";
    EXPECT_TRUE(contains(link.sslError(), "client certificate")) << link.sslError();
    EXPECT_TRUE(contains(link.sslError(), "alert")) << link.sslError();
}

TEST(TlsFiles, MissingOrUnreadableFilesAreNamed)
{
    const Certs& c = Certs::shared();
    ASSERT_TRUE(c.ok()) << c.error();
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.key"));
    std::ofstream(dir.file("empty.crt")).close();
    const std::string missing = dir.file("nowhere/client.crt");
    const struct
    {
        const char* name;
        std::string cert, key;
        std::string path; // named in the message
        const char* says;
    } rows[] = {
        {"certificate missing", missing, c.clientKey, missing, "not found"},
        {"key missing", c.clientCert, dir.file("absent.key"), dir.file("absent.key"), "not found"},
        {"key is a folder", c.clientCert, dir.file("folder.key"), dir.file("folder.key"), "not readable"},
        {"certificate empty", dir.file("empty.crt"), c.clientKey, dir.file("empty.crt"), "not usable"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TqLink link = TqLink::tls("localhost", 1, r.cert, r.key, {.timeout = 500});
        EXPECT_FALSE(link.valid());
        EXPECT_TRUE(contains(link.sslError(), r.path)) << link.sslError();
        EXPECT_TRUE(contains(link.sslError(), r.says)) << link.sslError();
        EXPECT_FALSE(contains(link.sslError(), "system lib")) << link.sslError();
    }
    if (geteuid() != 0) { // root reads any file
        const std::string locked = dir.file("locked.key");
        std::filesystem::copy_file(c.clientKey, locked);
        chmod(locked.c_str(), 0);
        TqLink link = TqLink::tls("localhost", 1, c.clientCert, locked, {.timeout = 500});
        EXPECT_FALSE(link.valid());
        EXPECT_TRUE(contains(link.sslError(), locked + "\" not readable")) << link.sslError();
    }
}

// The connect time-out is the one in ConnectInfo, however short: a host that
// does not answer is given up after it (with a margin for a busy machine),
// not after a fixed floor of seconds.
TEST(ConnectTimeout, ShortSettingIsHonoured)
{
    FullListener listener;
    ASSERT_TRUE(listener.hangs(300ms)) << "the listener's queue is not full: connects would not hang";
    constexpr uint32_t kTimeout = 400;

    TqLink tcp;
    const auto t0 = std::chrono::steady_clock::now();
    tcp = TqLink::tcp(listener.port(), {.timeout = kTimeout});
    ASSERT_TRUE(tcp.valid());
    ASSERT_TRUE(tcp.events().waitFor(TQ_EVENT_LINK_DOWN, tcp.handle(), 10s));
    const auto tcpTook = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(tcpTook, std::chrono::milliseconds(kTimeout - 50));
    EXPECT_LT(tcpTook, 2000ms);

    const Certs& c = Certs::shared();
    ASSERT_TRUE(c.ok()) << c.error();
    const auto t1 = std::chrono::steady_clock::now();
    TqLink tls = TqLink::tls("127.0.0.1", listener.port(), c.clientCert, c.clientKey, {.timeout = kTimeout});
    const auto tlsTook = std::chrono::steady_clock::now() - t1;
    EXPECT_FALSE(tls.valid());
    EXPECT_TRUE(contains(tls.sslError(), "timed out")) << tls.sslError();
    EXPECT_GE(tlsTook, std::chrono::milliseconds(kTimeout - 50));
    EXPECT_LT(tlsTook, 2000ms);
}

} // namespace
