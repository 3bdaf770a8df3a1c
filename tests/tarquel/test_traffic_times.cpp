// Per-frame times and the ends of a network link, beside the traffic words:
// every run of one direction has the wall-clock time its first byte left or
// arrived, and a network link tells its local and remote address and port.
// Against pymodbus over Modbus/TCP, TLS and an RTU pty.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <optional>

#include "peers/PeerFixture.h"
#include "peers/TarquelLink.h"

using namespace kvpeers;

namespace {

// Microseconds on the system clock. The test compares these with the link's own time stamps, so
// both must count from the same origin in the same unit; a steady clock would have another origin.
int64_t NowUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

enum class Way
{
    Tcp,
    Tls,
    Rtu
};

class TrafficTimes : public ::testing::TestWithParam<Way>
{
};

TEST_P(TrafficTimes, OneTimePerRunAndTheLinkEnds)
{
    const Way way = GetParam();
    // Declared ahead of the slave and the link so that it is destroyed after both: in the RTU case
    // each of them holds one end of the pair.
    std::optional<PtyPair> pty;
    PymodbusSlave::Options o;
    PymodbusSlave::Kind kind = PymodbusSlave::Kind::Tcp;
    if (way == Way::Tls) {
        ASSERT_TRUE(Certs::shared().ok()) << Certs::shared().error();
        kind = PymodbusSlave::Kind::Tls;
        o.certs = &Certs::shared();
    } else if (way == Way::Rtu) {
        pty.emplace();
        ASSERT_TRUE(pty->ok()) << pty->log();
        kind = PymodbusSlave::Kind::Rtu;
        o.serialPath = pty->slaveSide();
    }
    PymodbusSlave slave(kind, o);
    ASSERT_TRUE(slave.ok()) << slave.log();
    const LinkOptions lo{.mode = 1, .timeout = 1000};
    TqLink link = way == Way::Tcp   ? TqLink::tcp(slave.port(), lo)
                  : way == Way::Tls ? TqLink::tls("localhost", slave.port(), Certs::shared().clientCert,
                                                  Certs::shared().clientKey, lo)
                                    : TqLink::serial(9, pty->masterSide(), lo);
    ASSERT_TRUE(link.waitUp()) << link.describe();

    for (int round = 0; round < 3; ++round) {
        const int64_t before = NowUs();
        const RequestHead head{1, 3, 1, 10};
        Exchange x = link.finish(link.start(head));
        const int64_t after = NowUs();
        ASSERT_EQ(x.result, 0);
        // Room for eight, so that the 2 returned below is the number of runs and not the capacity.
        int64_t times[8] = {};
        ASSERT_EQ(TqReadTrafficTimes(link.handle(), x.cb.seq, times, 8), 2) << "request, then reply";
        // Less or equal, not strictly less: at microsecond resolution neighbouring events may
        // share a stamp.
        EXPECT_LE(before, times[0]);
        EXPECT_LE(times[0], times[1]);
        EXPECT_LE(times[1], after);
        // Only the latest exchange has its times, as with its traffic.
        EXPECT_EQ(TqReadTrafficTimes(link.handle(), x.cb.seq - 1, times, 8), 0);
        EXPECT_EQ(TqReadTrafficTimes(link.handle(), x.cb.seq, times, 1), 1) << "capacity is kept";
        EXPECT_EQ(TqReadTrafficTimes(link.handle(), x.cb.seq, nullptr, 8), 0);
    }

    TqEndpoint local{}, remote{};
    if (way == Way::Rtu) {
        // A serial link has no addresses to tell, and the checks after this block are for network
        // links only.
        EXPECT_EQ(TqGetLinkEndpoints(link.handle(), &local, &remote), TQ_NOT_AVAILABLE);
        return;
    }
    ASSERT_EQ(TqGetLinkEndpoints(link.handle(), &local, &remote), TQ_OK);
    // The TLS link is opened by name, "localhost", so this and the address check below also need
    // that connection to end up on IPv4.
    EXPECT_EQ(remote.family, 4);
    EXPECT_EQ(remote.port, slave.port());
    const uint8_t loopback[4] = {127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(remote.address, loopback, 4), 0);
    EXPECT_EQ(local.family, 4);
    EXPECT_NE(local.port, 0);
    // Both ends are on this machine, so equal ports would mean that one end was reported twice.
    EXPECT_NE(local.port, remote.port);
    EXPECT_EQ(TqGetLinkEndpoints(-5, &local, &remote), TQ_NOT_AVAILABLE);
}

// gtest needs unique names: a Way added to the values but not named here would be called Rtu too
// and clash.
INSTANTIATE_TEST_SUITE_P(Ways, TrafficTimes, ::testing::Values(Way::Tcp, Way::Tls, Way::Rtu), [](const auto& info) {
    return info.param == Way::Tcp ? "Tcp" : info.param == Way::Tls ? "Tls" : "Rtu";
});

} // namespace
