// The C API as a program sees it: structure layout, handles, callbacks and
// traffic, closing under way, many links at once, poll delay, 32-bit points
// and function 65. Peers are kvsim processes.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <set>
#include <thread>

#include "peers/PeerFixture.h"
#include "peers/TarquelLink.h"

using namespace kvpeers;

namespace {

// The Modbus RTU checksum, worked out bit by bit: start at 0xFFFF, shift right, and apply 0xA001
// when a one falls out. It is computed here and not taken from the library, so a wrong checksum on
// the wire cannot agree with itself.
uint16_t crc16(const std::vector<uint8_t>& b)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t c : b) {
        crc ^= c;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// Works on its own copy and appends the checksum low byte first, as RTU sends it.
std::vector<uint8_t> withCrc(std::vector<uint8_t> b)
{
    const uint16_t c = crc16(b);
    b.push_back(static_cast<uint8_t>(c));
    b.push_back(static_cast<uint8_t>(c >> 8));
    return b;
}

// The link is declared last and so destroyed first, while the simulator object still exists.
struct Sim
{
    std::unique_ptr<Kvsim> sim;
    TqLink link;
};

// kvsim on a pty with a serial link to it.
Sim serialSim(uint16_t mode, int com, std::vector<std::string> extra = {}, uint32_t timeout = 1000)
{
    // Modes 0 and 2 speak ASCII, the others RTU. If the simulator did not start, the link is left
    // as constructed, so callers check sim->ok() first and link.valid() after it.
    Sim s;
    std::vector<std::string> args = {"--pty", (mode == 0 || mode == 2) ? "ascii" : "rtu", "--control", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    s.sim = std::make_unique<Kvsim>(args);
    if (s.sim->ok())
        s.link = TqLink::serial(com, s.sim->pathOf("pty"), {.mode = mode, .timeout = timeout});
    return s;
}

// Programs pass these structures by address, so a moved field would make the library read the
// wrong bytes without any error. The numbers are part of the interface.
TEST(ApiLayout, StructuresAreByteExact)
{
    EXPECT_EQ(sizeof(RequestHead), 6u);
    EXPECT_EQ(sizeof(ConnectInfo), 24u);
    EXPECT_EQ(sizeof(SerialParams), 28u);
    // The window field takes the eight bytes from 56 to 64. With natural eight-byte alignment the
    // size would be rounded up to 80, so 76 also pins the packing.
    EXPECT_EQ(sizeof(DialInfo), 76u);

    EXPECT_EQ(offsetof(RequestHead, node), 0u);
    EXPECT_EQ(offsetof(RequestHead, function), 1u);
    EXPECT_EQ(offsetof(RequestHead, address), 2u);
    EXPECT_EQ(offsetof(RequestHead, quantity), 4u);

    EXPECT_EQ(offsetof(ConnectInfo, window), 0u);
    EXPECT_EQ(offsetof(ConnectInfo, reserved0), 8u);
    EXPECT_EQ(offsetof(ConnectInfo, message), 12u);
    EXPECT_EQ(offsetof(ConnectInfo, mode), 16u);
    EXPECT_EQ(offsetof(ConnectInfo, timeout), 20u);

    EXPECT_EQ(offsetof(SerialParams, baud), 0u);
    EXPECT_EQ(offsetof(SerialParams, parity), 4u);
    EXPECT_EQ(offsetof(SerialParams, stopBits), 5u);
    EXPECT_EQ(offsetof(SerialParams, dataBits), 6u);
    EXPECT_EQ(offsetof(SerialParams, waitDsr), 8u);
    EXPECT_EQ(offsetof(SerialParams, waitCts), 12u);
    EXPECT_EQ(offsetof(SerialParams, rtsControl), 16u);
    EXPECT_EQ(offsetof(SerialParams, dtrControl), 20u);
    EXPECT_EQ(offsetof(SerialParams, rtsLead), 24u);
    EXPECT_EQ(offsetof(SerialParams, rtsTail), 25u);

    EXPECT_EQ(offsetof(DialInfo, number), 0u);
    EXPECT_EQ(offsetof(DialInfo, window), 56u);
    EXPECT_EQ(offsetof(DialInfo, message), 64u);
    EXPECT_EQ(offsetof(DialInfo, mode), 68u);
    EXPECT_EQ(offsetof(DialInfo, timeout), 72u);
}

TEST(ApiHandles, FailuresAndUnknownHandles)
{
    // A COM port that leads nowhere.
    TempDir dir;
    // Mapping a port to a path that does not exist succeeds; the failure shows only when a connect
    // tries to open it.
    ASSERT_EQ(TqSetComPort(31, dir.file("no-such-device").c_str()), 0);
    SerialParams p = serialParams();
    EXPECT_EQ(ConnectRTU(31, 300, &p), -1);
    EXPECT_EQ(ConnectASCII(31, 300, &p), -1);
    // COM numbers outside 1..32
    EXPECT_EQ(ConnectRTU(0, 300, &p), -1);
    EXPECT_EQ(ConnectRTU(33, 300, &p), -1);

    // A number that no connect in this test returned.
    const int64_t unknown = 0x7FFF1234;
    const RequestHead h{1, 3, 1, 1};
    uint16_t words[2000] = {};
    RequestHead out{};
    EXPECT_EQ(PollMODBUS(unknown, &h), TQ_NOT_AVAILABLE);
    const RequestHead w{1, 6, 1, 1};
    EXPECT_EQ(WriteMODBUS(unknown, &w, words), TQ_NOT_AVAILABLE);
    EXPECT_EQ(MODBUSResponse(unknown, &out, words, 2000), TQ_NOT_AVAILABLE);
    // The handle is checked before the request.
    const RequestHead badFunction{1, 7, 1, 1};
    EXPECT_EQ(PollMODBUS(unknown, &badFunction), TQ_NOT_AVAILABLE);
    EXPECT_EQ(WriteMODBUS(unknown, &badFunction, words), TQ_NOT_AVAILABLE);
    // The handle must be looked up before the request is read, or this null pointer would be
    // followed.
    EXPECT_EQ(PollMODBUS(unknown, nullptr), TQ_NOT_AVAILABLE);
    EXPECT_EQ(CloseConnection(unknown), TQ_NOT_AVAILABLE);
    EXPECT_EQ(CloseConnection(-1), TQ_NOT_AVAILABLE);
    // This call returns a count and not a status, so an unknown handle gives 0.
    EXPECT_EQ(ReadDebugData(unknown, words, 1, 10), 0);
}

// A TCP connect fails later, through an event, and not in its return value. Until it is closed the
// dead link keeps its handle, but refuses polls.
TEST(ApiHandles, TcpToNobodyReportsLinkDownAndCloseTwice)
{
    const uint16_t port = freeTcpPort(); // nothing listens there now
    TqLink link = TqLink::tcp(port, {.timeout = 300});
    ASSERT_TRUE(link.valid()) << "ConnectTCP2 returns at once with a handle";
    EXPECT_TRUE(link.events().waitFor(TQ_EVENT_LINK_DOWN, link.handle(), 5s));
    EXPECT_FALSE(link.events().has(TQ_EVENT_LINK_UP, link.handle()));
    EXPECT_EQ(link.read(1, 3, 1, 1).result, TQ_NOT_AVAILABLE);
    // Kept aside so that the raw call below names the same link after link.close().
    const int64_t h = link.handle();
    // The handle of a link that never came up stays known until it is closed.
    EXPECT_EQ(link.close(), 0);
    EXPECT_EQ(CloseConnection(h), TQ_NOT_AVAILABLE);
}

// The same rule for a link that did come up and was used: the first close returns 0, and after it
// the handle is as unknown as one never given out.
TEST(ApiHandles, CloseTwice)
{
    Kvsim sim({"--tcp", "0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    TqLink link = TqLink::tcp(sim.port(), {.timeout = 500});
    ASSERT_TRUE(link.waitUp());
    const int64_t h = link.handle();
    EXPECT_EQ(link.read(1, 3, 1, 1).result, 0);
    EXPECT_EQ(link.close(), 0);
    EXPECT_EQ(CloseConnection(h), TQ_NOT_AVAILABLE);
    // The temporary array gives the request an address and lives until the end of the whole
    // expression, so the pointer is valid during the call.
    EXPECT_EQ(PollMODBUS(h, std::array<RequestHead, 1>{RequestHead{1, 3, 1, 1}}.data()), TQ_NOT_AVAILABLE);
}

TEST(ApiHandles, OneExchangeAtATimePerLink)
{
    // The first reply is held back for 200 ms, so the second start surely comes while the first
    // exchange is still open.
    Kvsim sim({"--tcp", "0", "--fault", "delay 200 next=1"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    TqLink link = TqLink::tcp(sim.port(), {.timeout = 1000});
    ASSERT_TRUE(link.waitUp());
    const RequestHead h{1, 3, 1, 1};
    ASSERT_EQ(link.start(h), 0);
    // The refusal is immediate and must not disturb the exchange under way, which still finishes
    // with result 0.
    EXPECT_EQ(link.start(h), TQ_OVERRUN);
    EXPECT_EQ(link.finish(0).result, 0);
    // No callback is left over: the refused start was not announced as an exchange of its own.
    EXPECT_EQ(CallbackHub::instance().pending(static_cast<uint32_t>(link.handle())), 0u);
}

// Runs five equal reads and checks each callback against the bytes expected on the line, worked
// out here from the request and the register values.
TEST(ApiCallbacks, FromTheIoThreadOncePerExchangeWithTheWireBytes)
{
    Sim s = serialSim(1, 21);
    ASSERT_TRUE(s.sim->ok()) << s.sim->log();
    ASSERT_TRUE(s.link.valid());
    // 4660 is 0x1234 and 43981 is 0xABCD. Register 17 goes over the wire as address 0x10, one
    // less.
    ASSERT_EQ(s.sim->control("set hr 17 4660 43981").rfind("ok", 0), 0u);
    int32_t lastSeq = 0;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 5; ++i) {
        Exchange x = s.link.read(0x2A, 3, 17, 2);
        ASSERT_EQ(x.result, 0) << context(x);
        EXPECT_EQ(x.cb.handle, static_cast<uint32_t>(s.link.handle()));
        // Sequence numbers grow from one exchange to the next; lastSeq is used again at the end to
        // ask for an older one.
        EXPECT_GT(x.cb.seq, lastSeq);
        lastSeq = x.cb.seq;
        threads.insert(x.cb.thread);
        // Exactly the bytes that crossed the line: our request, then the slave's reply.
        const auto request = withCrc({0x2A, 0x03, 0x00, 0x10, 0x00, 0x02});
        const auto reply = withCrc({0x2A, 0x03, 0x04, 0x12, 0x34, 0xAB, 0xCD});
        EXPECT_EQ(hex(x.sent()), hex(request));
        EXPECT_EQ(hex(x.received()), hex(reply));
        // The count covers both directions: 8 bytes sent and 9 received make 17.
        EXPECT_EQ(x.cb.count, static_cast<int32_t>(request.size() + reply.size()));
        ASSERT_EQ(x.traffic.size(), request.size() + reply.size());
        // Each traffic entry is a word with the byte in its low half; a high half of zero marks a
        // byte that was sent.
        for (size_t k = 0; k < request.size(); ++k)
            EXPECT_EQ(x.traffic[k] >> 8, 0) << "sent bytes come first";
        EXPECT_EQ(x.words[0], 0x1234);
        EXPECT_EQ(x.words[1], 0xABCD);
        EXPECT_EQ(CallbackHub::instance().pending(static_cast<uint32_t>(s.link.handle())), 0u);
    }
    // All five callbacks came from one thread, and the next line shows that it is not the thread
    // of the test.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u) << "callback ran on the caller's thread";
    // Traffic of an exchange that is no longer the latest is gone.
    uint16_t words[64];
    EXPECT_EQ(ReadDebugData(s.link.handle(), words, lastSeq - 1, 10), 0);
}

// The program enables the callback only once it has seen the link come up; an
// exchange that ended before that must still be announced, or its requester
// would wait for ever.
TEST(ApiCallbacks, ExchangeEndedBeforeEnablingIsAnnouncedOnEnabling)
{
    Kvsim sim({"--tcp", "0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    TqLink link = TqLink::tcp(sim.port(), {.timeout = 1000});
    ASSERT_TRUE(link.waitUp());
    const uint32_t h = static_cast<uint32_t>(link.handle());
    // A null callback switches the announcements off for this link, so the exchange below ends
    // with nobody told.
    ASSERT_EQ(EnableModbusCallback(link.handle(), nullptr), 0);
    const uint64_t before = CallbackHub::instance().total();
    ASSERT_EQ(link.start(RequestHead{1, 3, 1, 4}), 0);
    // Gives the exchange with the local simulator time to finish unheard.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(CallbackHub::instance().total(), before) << "nobody was listening";
    ASSERT_EQ(EnableModbusCallback(link.handle(), &CallbackHub::callback), 0);
    // Checked without waiting: the missed exchange must be announced before the enabling call
    // returns.
    EXPECT_EQ(CallbackHub::instance().total(), before + 1);
    EXPECT_EQ(CallbackHub::instance().pending(h), 1u);
    // Collecting the announced exchange gives its normal result, although the callback came late.
    EXPECT_EQ(link.finish(0).result, 0);
    // Announced once only.
    ASSERT_EQ(EnableModbusCallback(link.handle(), &CallbackHub::callback), 0);
    EXPECT_EQ(CallbackHub::instance().total(), before + 1);
}

// Closes 50 ms into an exchange whose reply is due after 400 ms. The test then waits until about
// 750 ms, well past the reply, before it looks for callbacks.
TEST(ApiClose, InTheMiddleOfAnExchangeNoCallbackFollows)
{
    Kvsim sim({"--tcp", "0", "--fault", "delay 400 next=1"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    TqLink link = TqLink::tcp(sim.port(), {.timeout = 1000});
    ASSERT_TRUE(link.waitUp());
    const uint32_t h = static_cast<uint32_t>(link.handle());
    // The total is compared as well as the pending count of this handle, so a callback filed under
    // another handle would be noticed too.
    const uint64_t before = CallbackHub::instance().total();
    ASSERT_EQ(link.start(RequestHead{1, 3, 1, 10}), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(CloseConnection(link.handle()), 0);
    // The delayed reply arrives after the close: nothing may come of it.
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(CallbackHub::instance().pending(h), 0u);
    EXPECT_EQ(CallbackHub::instance().total(), before);
}

// The same close on a serial line, where no socket is shut down and the delayed reply still goes
// into the pty.
TEST(ApiClose, SerialInTheMiddleOfAnExchange)
{
    // Each serial test here uses a COM number of its own (21 to 25), so none depends on a port
    // that another one opened.
    Sim s = serialSim(1, 22, {"--fault", "delay 400 next=1"});
    ASSERT_TRUE(s.sim->ok()) << s.sim->log();
    ASSERT_TRUE(s.link.valid());
    const uint32_t h = static_cast<uint32_t>(s.link.handle());
    ASSERT_EQ(s.link.start(RequestHead{1, 3, 1, 10}), 0);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(CloseConnection(s.link.handle()), 0);
    std::this_thread::sleep_for(700ms);
    EXPECT_EQ(CallbackHub::instance().pending(h), 0u);
}

// All the links are brought up before the first poll, and in each round all are started before any
// is finished, so their exchanges overlap in the library.
TEST(ApiManyLinks, HundredLinksPollAtOnce)
{
    Kvsim sim({"--tcp", "0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    std::vector<TqLink> links;
    for (int i = 0; i < 100; ++i)
        links.push_back(TqLink::tcp(sim.port(), {.timeout = 3000}));
    for (auto& l : links)
        ASSERT_TRUE(l.waitUp(10s)) << l.describe();
    for (int round = 0; round < 3; ++round) {
        std::vector<int32_t> started;
        // The remainder keeps the unit number within 1..247. With 100 links each gets a different
        // one, so an answer handed to the wrong link shows up in the node check below.
        for (size_t i = 0; i < links.size(); ++i)
            started.push_back(links[i].start(RequestHead{static_cast<uint8_t>(1 + i % 247), 3, 1, 10}));
        for (size_t i = 0; i < links.size(); ++i) {
            Exchange x = links[i].finish(started[i], 15s);
            ASSERT_EQ(x.result, 0) << "link " << i << " round " << round << "\n" << context(x);
            EXPECT_EQ(x.head.node, static_cast<uint8_t>(1 + i % 247));
        }
    }
}

// The delay is set without a handle, so it belongs to the library and not to one link. The old
// value is put back at the end for the tests that follow.
TEST(ApiPollDelay, SetAndGet)
{
    const int32_t old = GetPollDelay();
    SetPollDelay(37);
    EXPECT_EQ(GetPollDelay(), 37);
    SetPollDelay(0);
    EXPECT_EQ(GetPollDelay(), 0);
    // Exchanges still run with a delay between them.
    Kvsim sim({"--tcp", "0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    TqLink link = TqLink::tcp(sim.port(), {.timeout = 1000});
    ASSERT_TRUE(link.waitUp());
    // Two reads in a row, so that the second has an exchange before it to keep its distance from.
    SetPollDelay(20);
    EXPECT_EQ(link.read(1, 3, 1, 1).result, 0);
    EXPECT_EQ(link.read(1, 3, 1, 1).result, 0);
    SetPollDelay(old);
}

// DANIEL/ENRON/OMNI: registers 5001-5999 and above 7000 are 32 bits wide;
// the caller's words carry the low half first, the wire the high half first.
class ApiDaniel : public ::testing::TestWithParam<uint16_t>
{
};

// Writes and reads back both wide areas, then checks that the registers below them are still
// narrow. The quantity counts points, so two points need four words.
TEST_P(ApiDaniel, WidePointsTwoWordsLowHalfFirst)
{
    const uint16_t mode = GetParam();
    // The two modes run on different COM numbers.
    Sim s = serialSim(mode, mode == 3 ? 23 : 24, {"--daniel"});
    ASSERT_TRUE(s.sim->ok()) << s.sim->log();
    ASSERT_TRUE(s.link.valid());
    for (uint16_t address : {uint16_t(5001), uint16_t(7001)}) {
        SCOPED_TRACE(address);
        // 0x12345678 and 123.456f (0x42F6E979)
        const std::vector<uint16_t> data = {0x5678, 0x1234, 0xE979, 0x42F6};
        Exchange w = s.link.write(1, 16, address, 2, data);
        ASSERT_EQ(w.result, 0) << context(w);
        Exchange r = s.link.read(1, 3, address, 2);
        ASSERT_EQ(r.result, 0) << context(r);
        // The words come back in the order they were given, although the halves are swapped on the
        // wire.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(r.words[i], data[i]) << i;
        // A word the library did not write still holds 0xEEEE.
        EXPECT_EQ(r.words[4], 0xEEEE) << "only two words per point";
        // Only RTU sends these bytes as they are; ASCII mode would show them as hex characters.
        if (mode == 3) {
            const auto sent = w.sent();
            // 7 head bytes and 8 data bytes; the checksum after them is not compared here.
            ASSERT_GE(sent.size(), 15u);
            // unit, 16, address, quantity 2 (points), byte count 8, then the high half first
            EXPECT_EQ(hex({sent.begin(), sent.begin() + 15}),
                      hex({1, 16, uint8_t((address - 1) >> 8), uint8_t(address - 1), 0, 2, 8, 0x12, 0x34, 0x56, 0x78,
                           0x42, 0xF6, 0xE9, 0x79}));
        }
        // A single 32-bit write
        Exchange w6 = s.link.write(1, 6, address, 1, {0xBEEF, 0xDEAD});
        ASSERT_EQ(w6.result, 0) << context(w6);
        Exchange r1 = s.link.read(1, 3, address, 1);
        EXPECT_EQ(r1.words[0], 0xBEEF);
        EXPECT_EQ(r1.words[1], 0xDEAD);
    }
    // Below 5001 registers stay 16 bits wide.
    ASSERT_EQ(s.link.write(1, 16, 4999, 2, {0x1111, 0x2222}).result, 0);
    // Two registers from 4999 end at 5000, the last one before the wide area.
    Exchange r = s.link.read(1, 3, 4999, 2);
    EXPECT_EQ(r.words[0], 0x1111);
    EXPECT_EQ(r.words[1], 0x2222);
    EXPECT_EQ(r.words[2], 0xEEEE);
}

// The suffix names the mode in the test's name, which would otherwise carry only an index.
INSTANTIATE_TEST_SUITE_P(Modes, ApiDaniel, ::testing::Values(uint16_t(2), uint16_t(3)),
                         [](const auto& info) { return info.param == 3 ? "DanielRtu" : "DanielAscii"; });

// Function 65 exists only between program and library. Its quantity counts pairs, so three pairs
// go out as a function 3 request for six registers.
TEST(ApiFunction65, ReadsRegisterPairsAsFunction3)
{
    Sim s = serialSim(1, 25);
    ASSERT_TRUE(s.sim->ok()) << s.sim->log();
    ASSERT_TRUE(s.link.valid());
    const std::vector<uint16_t> data = {0x0102, 0x0304, 0x0506, 0x0708, 0x090A, 0x0B0C};
    ASSERT_EQ(s.link.write(1, 16, 101, 6, data).result, 0);
    Exchange x = s.link.read(1, 65, 101, 3);
    ASSERT_EQ(x.result, 0) << context(x);
    // The returned head repeats what the caller asked for, 65 and 3, and not what was sent.
    EXPECT_EQ(int(x.head.function), 65);
    EXPECT_EQ(int(x.head.quantity), 3);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(x.words[i], data[i]) << i;
    // Register 101 is wire address 100, and the quantity on the wire is 6.
    EXPECT_EQ(hex(x.sent()), hex(withCrc({1, 3, 0, 100, 0, 6})));
}

} // namespace

// A call that fails while dialling is over: nobody will close it (there is no
// connection for it), so the library lets go of its handle by itself.
TEST(ApiModem, CallsThatEndWhileDiallingLeaveNothingBehind)
{
    // How the simulated modem answers, and the call state text the library must then report.
    struct Case
    {
        const char* answer;
        const char* state;
    };
    for (const Case& c : {Case{"busy", "Busy"}, Case{"no-dialtone", "No Dialtone"}}) {
        SCOPED_TRACE(c.answer);
        kvpeers::Kvsim sim({"--modem-pty", "--modem-answer", c.answer, "--quiet"});
        ASSERT_TRUE(sim.ok()) << sim.log();
        // The list of line devices belongs to the whole process; clearing it leaves the bench
        // modem as the only entry.
        TqClearLineDevices();
        ASSERT_EQ(TqAddLineDevice("bench modem", sim.pathOf("modem").c_str()), 0);
        kvpeers::EventSink sink;
        DialInfo info{};
        // Cuts a number that is too long and always ends it with a zero byte.
        std::snprintf(info.number, sizeof info.number, "%s", "5551234");
        info.window = sink.token();
        info.message = 1025;
        info.mode = 1;
        info.timeout = 3000;
        const int64_t call = DialCall(1, &info);
        // The call gets a valid handle although it is going to fail; the outcome arrives later as
        // an event.
        ASSERT_GE(call, 0);
        // The state is read only after this event, as dialling goes on after DialCall has
        // returned.
        ASSERT_TRUE(sink.waitFor(2, call, 5s));
        char state[100] = {};
        GetCallState(state, sizeof state);
        EXPECT_STREQ(state, c.state);
        // Gone: a late hang-up finds nothing, and so does a poll.
        EXPECT_EQ(AbortTheCall(call), 269);
        const RequestHead head{1, 3, 1, 1};
        EXPECT_EQ(PollMODBUS(call, &head), 269);
    }
    // The last entry points to the pty of a simulator that is gone by now, so it is not left for
    // other tests.
    TqClearLineDevices();
}
