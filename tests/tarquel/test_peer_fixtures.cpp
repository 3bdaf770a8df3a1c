// The peer fixtures themselves: when these fail, the library tests that use
// them say nothing about the library.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "peers/PeerFixture.h"

using namespace kvpeers;

namespace {

// Reads up to n bytes or until the deadline.
std::vector<uint8_t> readSome(int fd, size_t n, int ms)
{
    std::vector<uint8_t> out;
    // The timeout starts afresh with each poll, so ms limits the silence between chunks and not
    // the length of the whole read.
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0)
            break;
        uint8_t b[512];
        // Asking for no more than n - out.size() keeps surplus bytes in the descriptor, so a later
        // read can still see them.
        ssize_t r = ::read(fd, b, std::min(sizeof b, n - out.size()));
        // End of stream and read errors both end the loop. The caller gets the bytes gathered so
        // far and notices a short read by comparing.
        if (r <= 0)
            break;
        out.insert(out.end(), b, b + r);
    }
    return out;
}

TEST(PeerFixtures, CertificatesVerifyAsIntended)
{
    const Certs& c = Certs::shared();
    ASSERT_TRUE(c.ok()) << c.error();
    struct Row
    {
        std::string cert;
        bool good;
    } rows[] = {{c.serverCert, true}, {c.clientCert, true}, {c.expiredCert, false}, {c.untrustedCert, false}};
    for (const auto& r : rows) {
        Process p({"openssl", "verify", "-CAfile", c.caCert, r.cert});
        auto line = p.waitFor(r.cert + ":", 10s);
        // A missing line counts as not verified, so the two bad certificates pass whether openssl
        // prints another verdict or no matching line.
        EXPECT_EQ(line && *line == "OK", r.good) << r.cert << "\n" << p.output();
    }
    // The TLS tests pass a client certificate and key but no CA path; this pins ca.crt to the
    // client certificate's directory.
    EXPECT_EQ(std::filesystem::path(c.clientCert).parent_path() / "ca.crt", std::filesystem::path(c.caCert));
}

TEST(PeerFixtures, PtyPairCarriesBytesBothWays)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.log();
    int a = ::open(pty.masterSide().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    int b = ::open(pty.slaveSide().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // These are bytes a terminal in cooked mode would translate or swallow: NUL, XON (0x11), XOFF
    // (0x13), CR and LF. They arrive unchanged only if the pair is raw.
    const uint8_t bytes[] = {0x00, 0x11, 0xFF, 0x0D, 0x0A, 0x13, 0x11};
    ASSERT_EQ(::write(a, bytes, sizeof bytes), ssize_t(sizeof bytes));
    EXPECT_EQ(readSome(b, sizeof bytes, 2000), std::vector<uint8_t>(bytes, bytes + sizeof bytes));
    ASSERT_EQ(::write(b, bytes, 3), 3);
    EXPECT_EQ(readSome(a, 3, 2000), std::vector<uint8_t>(bytes, bytes + 3));
    ::close(a);
    ::close(b);
}

TEST(PeerFixtures, PymodbusTcpAnswersAnMbapRead)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(slave.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Transaction 0x1234, protocol 0, length 6, unit 9, function 3, zero-based address 10,
    // quantity 2. The length counts the unit and the five bytes after it.
    const uint8_t req[] = {0x12, 0x34, 0, 0, 0, 6, 9, 3, 0, 10, 0, 2};
    ASSERT_EQ(::write(fd, req, sizeof req), ssize_t(sizeof req));
    // A reply with two registers takes 7 header bytes, function, byte count and 4 data bytes, 13
    // in all. Its length field is 7: unit, function, count and data.
    auto got = readSome(fd, 13, 3000);
    const std::vector<uint8_t> want = {
        0x12, 0x34, 0, 0, 0, 7, 9, 3, 4, 0, uint8_t(wireHolding(10)), 0, uint8_t(wireHolding(11))};
    EXPECT_EQ(got, want);
    ::close(fd);
}

TEST(PeerFixtures, ProcessGroupIsGoneAfterDestruction)
{
    pid_t pid;
    {
        // The background sleep puts a second process in the group, and UP is printed only after it
        // was started. Destroying the Process must therefore take down more than the shell.
        Process p({"sh", "-c", "sleep 30 & echo UP; wait"});
        ASSERT_TRUE(p.waitFor("UP", 3s));
        pid = p.pid();
    }
    // Killed children of the child are reaped by whoever adopted them: allow a moment.
    for (int i = 0; i < 200 && ::kill(-pid, 0) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    // Signal 0 to a negative pid only probes the group. The loop above gives it up to 200 steps of
    // 10 ms, about 2 s, to disappear.
    EXPECT_EQ(::kill(-pid, 0), -1);
}

TEST(PeerFixtures, SilentListenerAcceptsAndSaysNothing)
{
    SilentListener l;
    ASSERT_TRUE(l.ok());
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(l.port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_TRUE(readSome(fd, 1, 200).empty());
    ::close(fd);
}

} // namespace
