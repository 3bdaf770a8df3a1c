// Requests straight from the caller's thread: when they may leave, what is
// left for the I/O thread, and the hand-over of the exchange.
#include "tarquel/src/DirectSend.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace {
using tarquel::DirectSend;
using Clock = DirectSend::Clock;
using std::chrono::milliseconds;

// A connected socket pair stands in for the TCP link: DirectSend writes to fds[0], and the test
// reads what really left from fds[1].
class DirectSendTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
    void TearDown() override
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    std::vector<uint8_t> Received()
    {
        std::array<uint8_t, 64> buffer{};
        // MSG_DONTWAIT lets a test ask whether anything was sent without blocking; nothing there
        // gives an empty vector.
        const ssize_t n = ::recv(fds[1], buffer.data(), buffer.size(), MSG_DONTWAIT);
        return n > 0 ? std::vector<uint8_t>(buffer.begin(), buffer.begin() + n) : std::vector<uint8_t>{};
    }

    int fds[2] = {-1, -1};
    const std::vector<uint8_t> frame{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
};

TEST_F(DirectSendTest, LeavesOnlyWhenAllowedAndTheTimerWouldStillCatchALostReply)
{
    const Clock::time_point deadline = Clock::now() + milliseconds(1000);
    struct Case
    {
        const char* what;
        bool attached;
        bool allowed;
        bool timerArmed;
        Clock::time_point timerAt;
        bool leaves;
    };
    // A request may leave when a link is attached, sending is allowed and a timer is armed that
    // fires no later than the deadline. With the timer 1 ms too late, a lost reply would go
    // unnoticed past its deadline, so the request stays behind.
    const Case cases[] = {
        {"idle link, timer before the deadline", true, true, true, deadline - milliseconds(1), true},
        {"timer exactly at the deadline", true, true, true, deadline, true},
        {"timer after the deadline", true, true, true, deadline + milliseconds(1), false},
        {"no timer armed", true, true, false, deadline, false},
        {"the I/O thread is busy", true, false, true, deadline, false},
        {"not a plain TCP link", false, true, true, deadline, false},
    };
    for (const Case& c : cases) {
        DirectSend d;
        d.Attach(c.attached ? fds[0] : -1);
        d.Allow(c.allowed);
        // Starts at 99 to show that Try writes it. It ends at 0 even after a full send, so the
        // return value, not this count, tells whether the request left.
        size_t sent = 99;
        EXPECT_EQ(d.Try(frame.data(), frame.size(), deadline, c.timerArmed, c.timerAt, &sent), c.leaves) << c.what;
        EXPECT_EQ(sent, 0u) << c.what;
        EXPECT_EQ(Received(), c.leaves ? frame : std::vector<uint8_t>{}) << c.what;
        Clock::time_point taken{};
        EXPECT_EQ(d.Take(&taken), c.leaves) << c.what;
        if (c.leaves)
            EXPECT_EQ(taken, deadline) << c.what;
        // Take hands the exchange over once, with its deadline; a second call finds nothing.
        EXPECT_FALSE(d.Take(&taken)) << c.what << ": taken twice";
    }
}

TEST_F(DirectSendTest, OneRequestPerAllowance)
{
    DirectSend d;
    d.Attach(fds[0]);
    d.Allow(true);
    const Clock::time_point deadline = Clock::now() + milliseconds(1000);
    size_t sent = 0;
    ASSERT_TRUE(d.Try(frame.data(), frame.size(), deadline, true, deadline, &sent));
    // The first send used up the allowance, so this one is refused and a single frame arrives. It
    // takes a new Allow(true) to send again.
    EXPECT_FALSE(d.Try(frame.data(), frame.size(), deadline, true, deadline, &sent));
    EXPECT_EQ(Received(), frame);
    d.Allow(true);
    EXPECT_TRUE(d.Try(frame.data(), frame.size(), deadline, true, deadline, &sent));
}

TEST_F(DirectSendTest, AFullSocketLeavesTheRestToTheIoThread)
{
    // Fill the socket until it takes no more.
    std::vector<uint8_t> block(4096, 0xAA);
    // Nobody reads fds[1], so the buffers fill up and send fails at last; errno is checked at
    // once, before another call can change it.
    while (::send(fds[0], block.data(), block.size(), MSG_DONTWAIT) > 0) {}
    ASSERT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
    DirectSend d;
    d.Attach(fds[0]);
    d.Allow(true);
    const Clock::time_point deadline = Clock::now() + milliseconds(1000);
    size_t sent = 99;
    EXPECT_FALSE(d.Try(frame.data(), frame.size(), deadline, true, deadline, &sent));
    // The count tells the I/O thread where to continue, so it has to be below the frame size when
    // Try returns false.
    EXPECT_LT(sent, frame.size());
    Clock::time_point taken{};
    EXPECT_FALSE(d.Take(&taken)) << "nothing pending: the I/O thread sends it the usual way";
}

} // namespace
