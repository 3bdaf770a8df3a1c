// RTU and ASCII through device servers to pymodbus serial slaves: in raw TCP
// mode (socat: a TCP listener on 127.0.0.1 or ::1 bridged to a pty, no Telnet)
// over the raw operations, and in telnet mode (Debian's ser2net, with its
// option negotiation) over the TelNet ones: values made of 0xFF bytes arrive
// whole both ways. And a TelNet link that receives a subnegotiation without an
// end keeps working.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "peers/PeerFixture.h"
#include "peers/TarquelLink.h"

using namespace kvpeers;

namespace {

struct Way
{
    const char* name;
    uint16_t mode; // 0 ASCII, 1 RTU
    bool ipv6;
    bool telnet; // ser2net in telnet mode and ConnectTelNet*, else socat raw and ConnectRawTCP*
};

const Way kWays[] = {
    {"Rtu4", 1, false, false},        {"Rtu6", 1, true, false},        {"Ascii4", 0, false, false},
    {"Ascii6", 0, true, false},       {"TelnetRtu4", 1, false, true},  {"TelnetRtu6", 1, true, true},
    {"TelnetAscii4", 0, false, true}, {"TelnetAscii6", 0, true, true},
};

struct RawSetup
{
    std::optional<TcpPtyBridge> bridge;
    std::optional<PtyPair> pty;
    std::optional<Ser2net> ser2net;
    std::optional<PymodbusSlave> slave;
    TqLink link;
    std::string skip;
    std::string error;
};

std::unique_ptr<RawSetup> open(const Way& way)
{
    auto s = std::make_unique<RawSetup>();
    if (way.ipv6 && !haveIpv6Loopback()) {
        s->skip = "no IPv6 loopback on this machine";
        return s;
    }
    const std::string host = way.ipv6 ? "::1" : "127.0.0.1";
    PymodbusSlave::Options o;
    if (way.telnet) {
        if (!haveProgram("ser2net")) {
            s->skip = "ser2net is not installed (tools/deps.sh installs it)";
            return s;
        }
        s->pty.emplace();
        if (!s->pty->ok()) {
            s->error = "socat pty pair: " + s->pty->log();
            return s;
        }
        o.serialPath = s->pty->slaveSide();
    } else {
        s->bridge.emplace(host);
        if (!s->bridge->ok()) {
            s->error = "socat TCP-pty bridge: " + s->bridge->log();
            return s;
        }
        o.serialPath = s->bridge->serialSide();
    }
    s->slave.emplace(way.mode ? PymodbusSlave::Kind::Rtu : PymodbusSlave::Kind::Ascii, o);
    if (!s->slave->ok()) {
        s->error = "pymodbus slave did not start: " + s->slave->log();
        return s;
    }
    const LinkOptions lo{.mode = way.mode, .timeout = 1500};
    if (way.telnet) {
        // Started after the slave holds its end of the pair.
        s->ser2net.emplace(s->pty->masterSide(), host);
        if (!s->ser2net->ok()) {
            s->error = "ser2net did not start: " + s->ser2net->log();
            return s;
        }
        const uint16_t port = s->ser2net->port();
        s->link = way.ipv6 ? TqLink::telnet6(host, port, lo) : TqLink::telnet(port, lo);
    } else {
        const uint16_t port = s->bridge->port();
        s->link = way.ipv6 ? TqLink::raw6(host, port, lo) : TqLink::raw(port, lo);
    }
    if (!s->link.waitUp())
        s->error = "link did not come up: " + s->link.describe() + "\nbridge:\n" +
                   (s->bridge ? s->bridge->log() : s->ser2net->log());
    return s;
}

class PeerRaw : public ::testing::TestWithParam<Way>
{
public:
    static RawSetup* shared(const Way& way)
    {
        auto& slot = setups()[way.name];
        if (!slot)
            slot = open(way);
        return slot.get();
    }
    static void TearDownTestSuite() { setups().clear(); }

private:
    static std::map<std::string, std::unique_ptr<RawSetup>>& setups()
    {
        static std::map<std::string, std::unique_ptr<RawSetup>> m;
        return m;
    }
};

#define OPEN_OR_SKIP(s)                                                                                                \
    RawSetup* s = PeerRaw::shared(GetParam());                                                                         \
    if (!s->skip.empty())                                                                                              \
        GTEST_SKIP() << s->skip;                                                                                       \
    ASSERT_TRUE(s->error.empty()) << s->error

bool holdsFF(const std::vector<uint8_t>& bytes)
{
    return std::find(bytes.begin(), bytes.end(), 0xFF) != bytes.end();
}

// Every value written at address 256 (wire address 0x00FF) reads back from the
// slave: single writes (06) and a block (16).
TEST_P(PeerRaw, ValuesOfFFBytesRoundTripAtAddress256)
{
    OPEN_OR_SKIP(s);
    const bool rtu = GetParam().mode == 1;
    struct Row
    {
        const char* name;
        uint16_t value;
    } rows[] = {{"0x00FF", 0x00FF},
                {"0xFF00", 0xFF00},
                {"0xFFFF", 0xFFFF},
                {"0xFFFA", 0xFFFA},
                {"-1", static_cast<uint16_t>(-1)},
                {"-256", static_cast<uint16_t>(-256)}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Exchange w = s->link.write(1, 6, 256, 1, {r.value});
        ASSERT_EQ(w.result, 0) << context(w);
        if (rtu) {
            // The traffic is the Modbus frame, as the device must see it: 8 bytes (TelNet doubles
            // 0xFF on the wire only).
            EXPECT_EQ(w.sent().size(), 8u) << context(w);
            EXPECT_TRUE(holdsFF(w.received())) << context(w);
        }
        Exchange x = s->link.read(1, 3, 256, 1);
        ASSERT_EQ(x.result, 0) << context(x);
        EXPECT_EQ(x.words[0], r.value) << context(x);
    }
    std::vector<uint16_t> block;
    for (const auto& r : rows)
        block.push_back(r.value);
    const auto n = static_cast<uint16_t>(block.size());
    // A block just below, so that the last one lands on address 256.
    Exchange w = s->link.write(1, 16, static_cast<uint16_t>(257 - n), n, block);
    ASSERT_EQ(w.result, 0) << context(w);
    Exchange x = s->link.read(1, 3, static_cast<uint16_t>(257 - n), n);
    ASSERT_EQ(x.result, 0) << context(x);
    for (uint16_t i = 0; i < n; ++i)
        EXPECT_EQ(x.words[i], block[i]) << i;
    // Back to the table's own value, for the other tests.
    Exchange restore = s->link.write(1, 6, 256, 1, {wireHolding(255)});
    EXPECT_EQ(restore.result, 0) << context(restore);
}

// 125 registers in one reply, among them 0x01FF (wire address 170) and 0x04FF (426).
TEST_P(PeerRaw, FullReadsCarryFFBytes)
{
    OPEN_OR_SKIP(s);
    for (uint16_t wire : {uint16_t(100), uint16_t(400)}) {
        Exchange x = s->link.read(1, 3, static_cast<uint16_t>(wire + 1), 125);
        ASSERT_EQ(x.result, 0) << context(x);
        for (uint16_t i = 0; i < 125; ++i)
            ASSERT_EQ(x.words[i], wireHolding(wire + i)) << "wire address " << wire + i;
        if (GetParam().mode == 1) {
            EXPECT_TRUE(holdsFF(x.received())) << context(x);
        }
    }
    Exchange in = s->link.read(1, 4, 1, 125);
    ASSERT_EQ(in.result, 0) << context(in);
    for (uint16_t i = 0; i < 125; ++i)
        ASSERT_EQ(in.words[i], wireInput(i)) << i;
}

INSTANTIATE_TEST_SUITE_P(Ways, PeerRaw, ::testing::ValuesIn(kWays),
                         [](const ::testing::TestParamInfo<Way>& i) { return std::string(i.param.name); });

// The same table over the TelNet choice breaks on a raw server: the library
// doubles every 0xFF, which the device takes as data (its CRC fails, no reply).
// This is why the raw operations exist.
TEST(PeerRawVsTelnet, TelnetDoublingDoesNotReachARawDevice)
{
    TcpPtyBridge bridge;
    ASSERT_TRUE(bridge.ok()) << bridge.log();
    PymodbusSlave slave(PymodbusSlave::Kind::Rtu, {.serialPath = bridge.serialSide()});
    ASSERT_TRUE(slave.ok()) << slave.log();
    TqLink link = TqLink::telnet(bridge.port(), {.mode = 1, .timeout = 400});
    ASSERT_TRUE(link.waitUp()) << link.describe();
    Exchange x = link.read(1, 3, 256, 1); // wire address 0x00FF
    EXPECT_NE(x.result, 0) << context(x);
}

// kvsim's raw mode is the same kind of device server: RTU and ASCII, IPv4 and
// IPv6, values of 0xFF bytes at address 256.
TEST(KvsimRaw, FramesPassUnchanged)
{
    struct Row
    {
        const char* framing;
        uint16_t mode;
        const char* host;
    } rows[] = {{"rtu", 1, "127.0.0.1"}, {"ascii", 0, "127.0.0.1"}, {"rtu", 1, "::1"}, {"ascii", 0, "::1"}};
    for (const auto& r : rows) {
        const bool v6 = std::string(r.host) == "::1";
        if (v6 && !haveIpv6Loopback())
            continue;
        SCOPED_TRACE(std::string(r.framing) + " " + r.host);
        Kvsim sim({"--raw", v6 ? "[::1]:0" : "0", "--framing", r.framing});
        ASSERT_TRUE(sim.ok()) << sim.log();
        const uint16_t port = sim.portOf("raw");
        ASSERT_NE(port, 0) << sim.log();
        const LinkOptions lo{.mode = r.mode, .timeout = 500};
        TqLink link = v6 ? TqLink::raw6(r.host, port, lo) : TqLink::raw(port, lo);
        ASSERT_TRUE(link.waitUp()) << link.describe();
        const std::vector<uint16_t> values = {0x00FF, 0xFF00, 0xFFFF, 0xFFFA, 0xFF0A};
        Exchange w = link.write(0xFF, 16, 256, static_cast<uint16_t>(values.size()), values);
        ASSERT_EQ(w.result, 0) << context(w);
        Exchange x = link.read(0xFF, 3, 256, static_cast<uint16_t>(values.size()));
        ASSERT_EQ(x.result, 0) << context(x);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(x.words[i], values[i]) << i;
        if (r.mode == 1) {
            // Unit 0xFF, wire address 0x00FF, data: the bytes cross once.
            EXPECT_EQ(x.sent().size(), 8u) << context(x);
            EXPECT_EQ(x.received().size(), 5u + 2 * values.size()) << context(x);
        }
    }
}

// A TelNet reply that starts a subnegotiation and never ends it (kvsim sends
// IAC SB ahead of the first reply) costs that one exchange, not the link.
TEST(TelnetSubnegotiation, UnendedOneCostsOneExchange)
{
    for (uint16_t mode : {uint16_t(1), uint16_t(0)}) {
        SCOPED_TRACE(mode ? "RTU framing" : "ASCII framing");
        Kvsim sim({"--telnet", "0", "--framing", mode ? "rtu" : "ascii", "--fault", "telnet-sb next=1"});
        ASSERT_TRUE(sim.ok()) << sim.log();
        TqLink link = TqLink::telnet(sim.port(), {.mode = mode, .timeout = 400});
        ASSERT_TRUE(link.waitUp()) << link.describe();
        Exchange first = link.read(1, 3, 1, 4);
        EXPECT_NE(first.result, 0) << context(first);
        for (int i = 0; i < 3; ++i) {
            Exchange next = link.read(1, 3, 1, 4);
            EXPECT_EQ(next.result, 0) << "exchange " << i + 2 << ": " << context(next);
        }
    }
}

// A 125-register reply behind IAC SB: the subnegotiation is given up after 64
// bytes, so that exchange fails on its frame (not silently), and the next works.
TEST(TelnetSubnegotiation, LongOneIsAbandoned)
{
    Kvsim sim({"--telnet", "0", "--framing", "rtu", "--fault", "telnet-sb next=1"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    TqLink link = TqLink::telnet(sim.port(), {.mode = 1, .timeout = 400});
    ASSERT_TRUE(link.waitUp()) << link.describe();
    Exchange first = link.read(1, 3, 1, 125);
    EXPECT_NE(first.result, 0) << context(first);
    EXPECT_FALSE(first.received().empty()) << "the bytes after the first 64 arrive as data";
    Exchange next = link.read(1, 3, 1, 125);
    EXPECT_EQ(next.result, 0) << context(next);
}

} // namespace
