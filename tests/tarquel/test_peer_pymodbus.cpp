// The library against pymodbus, an independent slave: every read and write
// function round-trips over Modbus/TCP (IPv4 and IPv6), TLS with a client
// certificate, and RTU and ASCII over a pty pair.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

#include "peers/PeerFixture.h"
#include "peers/TarquelLink.h"

using namespace kvpeers;

namespace {

// Selects the slave's kind and the library's connect call in open(), and is also the key under
// which the suite keeps each finished setup.
enum class Way
{
    Tcp4,
    Tcp6,
    Tls,
    Rtu,
    Ascii
};

// Used as the test name suffix. gtest does not accept "?" there, so a new Way needs its own case.
const char* name(Way w)
{
    switch (w) {
    case Way::Tcp4: return "Tcp4";
    case Way::Tcp6: return "Tcp6";
    case Way::Tls: return "Tls";
    case Way::Rtu: return "Rtu";
    case Way::Ascii: return "Ascii";
    }
    return "?";
}

// One pymodbus slave and one library link to it.
struct PeerSetup
{
    // Filled for Rtu and Ascii only. Members are destroyed in reverse order, so the link goes
    // first, then the slave, and the pty pair under them last.
    std::optional<PtyPair> pty;
    std::optional<PymodbusSlave> slave;
    TqLink link;
    std::string skip;  // non-empty: the test cannot run here, and why
    std::string error; // non-empty: setting up failed
};

// Never returns null; callers look at skip, then at error, before they touch the link. The order
// is fixed: the pty pair gives the slave its path, and the slave must be running before the
// library connects.
std::unique_ptr<PeerSetup> open(Way way)
{
    auto s = std::make_unique<PeerSetup>();
    PymodbusSlave::Options o;
    // Also right for Tcp6, which differs from Tcp4 only in the host.
    PymodbusSlave::Kind kind = PymodbusSlave::Kind::Tcp;
    switch (way) {
    case Way::Tcp4: break;
    case Way::Tcp6:
        if (!haveIpv6Loopback()) {
            s->skip = "no IPv6 loopback on this machine";
            return s;
        }
        o.host = "::1";
        break;
    case Way::Tls:
        if (!Certs::shared().ok()) {
            s->error = "certificates: " + Certs::shared().error();
            return s;
        }
        kind = PymodbusSlave::Kind::Tls;
        o.certs = &Certs::shared();
        break;
    case Way::Rtu:
    case Way::Ascii:
        s->pty.emplace();
        if (!s->pty->ok()) {
            s->error = "socat pty pair: " + s->pty->log();
            return s;
        }
        kind = way == Way::Rtu ? PymodbusSlave::Kind::Rtu : PymodbusSlave::Kind::Ascii;
        o.serialPath = s->pty->slaveSide();
        break;
    }
    // The slave holds one end of the pty pair and the library opens the other, further down.
    s->slave.emplace(kind, o);
    if (!s->slave->ok()) {
        s->error = "pymodbus slave did not start: " + s->slave->log();
        return s;
    }
    // Mode 1 for every way but Ascii, which sets 0 just before it opens the port.
    LinkOptions lo{.mode = 1, .timeout = 1000};
    switch (way) {
    case Way::Tcp4: s->link = TqLink::tcp(s->slave->port(), lo); break;
    case Way::Tcp6: s->link = TqLink::tcp6("::1", s->slave->port(), lo); break;
    case Way::Tls:
        s->link = TqLink::tls("localhost", s->slave->port(), Certs::shared().clientCert, Certs::shared().clientKey, lo);
        break;
    case Way::Rtu: s->link = TqLink::serial(7, s->pty->masterSide(), lo); break;
    case Way::Ascii:
        lo.mode = 0;
        s->link = TqLink::serial(8, s->pty->masterSide(), lo);
        break;
    }
    if (!s->link.waitUp())
        s->error = "link did not come up: " + s->link.describe() + "\nslave log:\n" + s->slave->log();
    return s;
}

// A macro and not a function, because GTEST_SKIP and ASSERT_TRUE must return from the test itself.
// The pointer it declares belongs to the suite, so tests must not delete it.
#define OPEN_OR_SKIP(setup, way)                                                                                       \
    PeerSetup* setup = PeerPymodbus::shared(way);                                                                      \
    if (!setup->skip.empty())                                                                                          \
        GTEST_SKIP() << setup->skip;                                                                                   \
    ASSERT_TRUE(setup->error.empty()) << setup->error

// The casts to int make a failure print uint8_t fields as numbers instead of characters.
void expectHead(const Exchange& x, uint8_t node, uint8_t function, uint16_t address, uint16_t quantity)
{
    EXPECT_EQ(int(x.head.node), int(node));
    EXPECT_EQ(int(x.head.function), int(function));
    EXPECT_EQ(int(x.head.address), int(address));
    EXPECT_EQ(int(x.head.quantity), int(quantity));
}

// A read whose data must equal the slave's table.
struct ReadRow
{
    uint8_t function;
    uint16_t address; // 1-based
    uint16_t quantity;
};

// wire is the 0-based address, one less than in a request. Function 65 reads the same holding
// registers as function 3.
uint16_t expected(uint8_t function, uint32_t wire)
{
    switch (function) {
    case 1: return wireCoil(wire);
    case 2: return wireDiscrete(wire);
    case 3:
    case 65: return wireHolding(wire);
    default: return wireInput(wire);
    }
}

// One slave and link per way, shared by the tests of the suite (the tests touch
// disjoint addresses): starting pymodbus is the slow part.
class PeerPymodbus : public ::testing::TestWithParam<Way>
{
public:
    static PeerSetup* shared(Way way)
    {
        // A reference into the map, so the assignment below stores the setup. A failed or skipped
        // one is kept as well, and later tests report its reason without starting pymodbus again.
        auto& slot = setups()[way];
        if (!slot)
            slot = open(way);
        return slot.get();
    }
    // Closes the links and stops the slaves once the suite is done, instead of leaving them to
    // static destruction.
    static void TearDownTestSuite() { setups().clear(); }

private:
    static std::map<Way, std::unique_ptr<PeerSetup>>& setups()
    {
        static std::map<Way, std::unique_ptr<PeerSetup>> m;
        return m;
    }
};

TEST_P(PeerPymodbus, ReadsMatchTheSlaveTable)
{
    OPEN_OR_SKIP(s, GetParam());
    // The rows include the ends of the address space: 65535 with 2 registers and 65529 with 8
    // coils both finish exactly on the last address. Function 65 with 62 points returns 124 words.
    const ReadRow rows[] = {
        {1, 1, 1},     {1, 1, 2000},   {1, 9, 7}, {2, 1, 2000}, {2, 3, 13},  {3, 1, 125},   {3, 1, 1},
        {3, 65535, 2}, {4, 1000, 125}, {4, 0, 1}, {65, 201, 4}, {65, 1, 62}, {1, 65529, 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("function " + std::to_string(r.function) + " address " + std::to_string(r.address) + " quantity " +
                     std::to_string(r.quantity));
        Exchange x = s->link.read(7, r.function, r.address, r.quantity);
        ASSERT_EQ(x.result, 0) << context(x);
        expectHead(x, 7, r.function, r.address, r.quantity);
        // Address 0 stands for 65536, so its wire address is 65535; address 201 becomes 200.
        const uint32_t first = (r.address == 0 ? 65536u : r.address) - 1;
        const uint32_t words = r.function == 65 ? 2u * r.quantity : r.quantity;
        for (uint32_t i = 0; i < words; ++i)
            ASSERT_EQ(x.words[i], expected(r.function, first + i)) << "word " << i;
    }
}

// The slave is shared, so writes must keep off the cells that ReadsMatchTheSlaveTable compares,
// such as coils 1 to 2000 and holding registers 1 to 125 and 201 to 208.
TEST_P(PeerPymodbus, WritesReadBack)
{
    OPEN_OR_SKIP(s, GetParam());
    auto& link = s->link;

    // 06 then 03
    ASSERT_EQ(link.write(1, 6, 301, 1, {0xBEEF}).result, 0);
    EXPECT_EQ(link.read(1, 3, 301, 1).words[0], 0xBEEF);

    // 16 then 03, with the neighbours untouched
    std::vector<uint16_t> block;
    // Every word differs, from 0xA000 to 0xA81A, so a shifted or swapped register shows.
    for (uint16_t i = 0; i < 123; ++i)
        block.push_back(static_cast<uint16_t>(0xA000 + i * 17));
    Exchange w16 = link.write(1, 16, 401, 123, block);
    ASSERT_EQ(w16.result, 0) << context(w16);
    expectHead(w16, 1, 16, 401, 123);
    // Starts one register early and ends one late: word 0 and word 124 are the neighbours, which
    // must still hold the slave's own values.
    Exchange r16 = link.read(1, 3, 400, 125);
    ASSERT_EQ(r16.result, 0);
    EXPECT_EQ(r16.words[0], wireHolding(399));
    for (uint16_t i = 0; i < 123; ++i)
        ASSERT_EQ(r16.words[1 + i], block[i]) << i;
    EXPECT_EQ(r16.words[124], wireHolding(399 + 124));

    // 05 on and off (any non-zero word means on)
    ASSERT_EQ(link.write(1, 5, 4502, 1, {0x1234}).result, 0);
    EXPECT_EQ(link.read(1, 1, 4502, 1).words[0], 1);
    ASSERT_EQ(link.write(1, 5, 4502, 1, {0}).result, 0);
    EXPECT_EQ(link.read(1, 1, 4502, 1).words[0], 0);

    // 15 then 01: an odd count that does not fill the last byte
    std::vector<uint16_t> bits;
    for (int i = 0; i < 1968; ++i)
        bits.push_back((i % 5 == 1 || i % 11 == 0) ? 1 : 0);
    Exchange w15 = link.write(1, 15, 6001, 1968, bits);
    ASSERT_EQ(w15.result, 0) << context(w15);
    Exchange r1 = link.read(1, 1, 6001, 1968);
    ASSERT_EQ(r1.result, 0);
    for (int i = 0; i < 1968; ++i)
        ASSERT_EQ(r1.words[i], bits[i]) << i;
    Exchange w15b = link.write(1, 15, 5001, 11, {1, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1});
    ASSERT_EQ(w15b.result, 0);
    // 11 coils fill one byte and 3 bits of the next. Reading 13 from 5000 also shows the coil on
    // either side, so padding bits written by mistake would be noticed.
    Exchange r1b = link.read(1, 1, 5000, 13);
    const uint16_t want[] = {wireCoil(4999), 1, 1, 1, 0, 0, 1, 0, 1, 1, 0, 1, wireCoil(5011)};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(r1b.words[i], want[i]) << i;

    // 22: (old AND and) OR (or AND NOT and)
    const uint16_t old = wireHolding(700);
    // The AND mask comes first, then the OR mask. An old value of 0x1234 would become 0x1030 |
    // 0x0A0A = 0x1A3A.
    Exchange m = link.write(1, 22, 701, 1, {0xF0F0, 0x0A0A});
    ASSERT_EQ(m.result, 0) << context(m);
    EXPECT_EQ(link.read(1, 3, 701, 1).words[0], static_cast<uint16_t>((old & 0xF0F0) | (0x0A0A & ~0xF0F0)));

    // 65 sees what 16 wrote
    Exchange r65 = link.read(1, 65, 401, 2);
    ASSERT_EQ(r65.result, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r65.words[i], block[i]);
}

TEST_P(PeerPymodbus, RangePastTheAddressSpaceIsRefusedAndTheLinkGoesOn)
{
    OPEN_OR_SKIP(s, GetParam());
    // Address 0 stands for 65536: one point fits, two run past the end.
    EXPECT_EQ(s->link.read(1, 3, 0, 2).started, TQ_INVALID_ADDRESS);
    Exchange x = s->link.read(1, 3, 0, 1);
    ASSERT_EQ(x.result, 0) << context(x);
    EXPECT_EQ(x.words[0], wireHolding(65535));
}

TEST_P(PeerPymodbus, TrafficIsTheFramesOnTheWire)
{
    OPEN_OR_SKIP(s, GetParam());
    // Address 0x6C is 1-based and goes out as 00 6B.
    Exchange x = s->link.read(0x11, 3, 0x6B + 1, 3);
    ASSERT_EQ(x.result, 0) << context(x);
    const std::vector<uint8_t> pdu = {0x03, 0x00, 0x6B, 0x00, 0x03};
    auto sent = x.sent();
    switch (GetParam()) {
    case Way::Rtu: EXPECT_EQ(hex(sent), "11 03 00 6b 00 03 76 87"); break;
    case Way::Ascii: {
        const std::string line(sent.begin(), sent.end());
        // The last two digits are the LRC: the bytes 11 03 00 6B 00 03 add up to 0x82, and its
        // two's complement is 0x7E.
        EXPECT_EQ(line, ":1103006B00037E\r\n");
        break;
    }
    // Tcp4, Tcp6 and Tls: with TLS too, the traffic is the plain Modbus/TCP frame and not the
    // encrypted bytes.
    default: {
        // 6 header bytes, the unit and the 5-byte PDU. The length field counts only what follows
        // it, hence 6.
        ASSERT_EQ(sent.size(), 12u) << hex(sent);
        EXPECT_EQ(sent[2], 0);
        EXPECT_EQ(sent[3], 0);
        EXPECT_EQ(sent[4], 0);
        EXPECT_EQ(sent[5], 6);
        EXPECT_EQ(sent[6], 0x11);
        EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 7, sent.end()), pdu);
        auto got = x.received();
        // Header, unit, function, byte count and three registers of 2 bytes: 15 in all.
        ASSERT_EQ(got.size(), 6u + 1 + 1 + 1 + 6) << hex(got);
        EXPECT_EQ(got[0], sent[0]); // transaction id echoed
        EXPECT_EQ(got[1], sent[1]);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, PeerPymodbus, ::testing::Values(Way::Tcp4, Way::Tcp6, Way::Tls, Way::Rtu, Way::Ascii),
                         [](const auto& info) { return std::string(name(info.param)); });

} // namespace
