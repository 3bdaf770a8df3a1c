// The document's automation methods: their codes, the request ids, the
// Modicon mapping, and the service step polling the pymodbus slave over
// Modbus/TCP (passes, writes, requests deleted or changed while out).
#include "link/test_connect_support.h"

#include "link/CModbusMsg.h"
#include "scan/CKestrov64Doc.h"

#include <bit>
#include <vector>

using namespace kvtest;
using namespace kvpeers;

namespace {

// Keeps only the bytes the ring marks with direction 0, the sent ones. The ring holds at most 1024
// bytes of both directions together, so a test that hands the result to Requests must stay below
// that, or the parse could start in the middle of a cut frame.
std::vector<uint8_t> SentBytes(const CKestrov64Doc& doc)
{
    std::vector<uint8_t> out;
    for (int k = 0; k < doc.TrafficLength(); ++k)
        if (doc.TrafficDir(k) == 0)
            out.push_back(doc.TrafficByte(k));
    return out;
}

// Function, 0-based wire start and quantity of every MBAP request in bytes.
struct Pdu
{
    int function, start, quantity;
    bool operator==(const Pdu&) const = default;
};
// Steps from frame to frame by the MBAP length field, which counts the bytes after itself, so a
// frame takes 6 + length bytes. A read has length 6 and takes 12; a write of two registers
// (function 16) has length 11 and takes 17. For functions 5 and 6 the quantity member holds the
// value written, which stands where the other functions have their count.
std::vector<Pdu> Requests(const std::vector<uint8_t>& sent)
{
    std::vector<Pdu> out;
    // Twelve bytes must be left because the fields reach up to sent[i + 11]; a shorter rest is
    // dropped without notice.
    for (size_t i = 0; i + 12 <= sent.size();) {
        const size_t length = size_t(sent[i + 4]) << 8 | sent[i + 5];
        out.push_back({sent[i + 7], sent[i + 8] << 8 | sent[i + 9], sent[i + 10] << 8 | sent[i + 11]});
        i += 6 + length;
    }
    return out;
}

float FloatOf(uint16_t high, uint16_t low)
{
    return std::bit_cast<float>(uint32_t{high} << 16 | low);
}

// doc takes app by reference, so app must be declared first and is destroyed last. No connection
// is opened here.
class AutomationDoc : public ::testing::Test
{
protected:
    CAppCore app;
    CKestrov64Doc doc{app};
};

} // namespace

// Ids are 16 bits wide and come from one sequence for poll requests and writes. Zero is left out
// because CreatePollRequest answers 0 when it refuses.
TEST_F(AutomationDoc, RequestIdsRunThroughBothSignsAndSkipZero)
{
    EXPECT_EQ(doc.CreatePollRequest(1, 40001, 10), 1);
    EXPECT_EQ(doc.WriteValue(1, 0, 5), 0); // a write takes an id too
    EXPECT_EQ(doc.CreatePollRequest(1, 40001, 10), 3);
    // Every id once, around the whole range: 32767 is followed by -32768, -1 by 1.
    std::vector<int> seen(65536, 0);
    int previous = 3;
    // Ids 1 to 3 are used up before the loop, so it runs through 4 to 32767, -32768 to -1 and 1 to
    // 3: 65535 ids, every 16-bit value but 0.
    for (int n = 0; n < 65535; ++n) {
        const int16_t id = doc.CreatePollRequest(1, 40001, 1);
        ASSERT_NE(id, 0);
        if (previous == 32767)
            ASSERT_EQ(id, -32768);
        if (previous == -1)
            ASSERT_EQ(id, 1);
        // The cast turns a negative id into an index: -32768 is counted at 32768 and -1 at 65535.
        ++seen[static_cast<uint16_t>(id)];
        previous = id;
        // Each turn removes the request it made, so the list stays short and ends with two entries
        // again.
        ASSERT_EQ(doc.DeletePollRequest(id), 0);
    }
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 65535);
    EXPECT_EQ(doc.Automation().PollRequests().size(), 2u);
}

// The ten-thousands digit picks the function and the rest is the start, counted from 1: 30017
// gives function 4 and start 17. 10000 still belongs to function 2, with start 0. The 2xxxx
// references and those from 50000 on are refused, as is a length outside 0 to 2000.
TEST_F(AutomationDoc, ModiconReferencesMapToTablesAndStarts)
{
    struct Case
    {
        int32_t address;
        int16_t length;
        bool made;
        int function, start;
    };
    const Case cases[] = {
        {1, 1, true, 1, 1},         {9999, 1, true, 1, 9999},  {10000, 1, true, 2, 0},    {10001, 8, true, 2, 1},
        {19999, 1, true, 2, 9999},  {20000, 1, false, 0, 0},   {25000, 1, false, 0, 0},   {29999, 1, false, 0, 0},
        {30017, 1, true, 4, 17},    {39999, 1, true, 4, 9999}, {40001, 10, true, 3, 1},   {49999, 1, true, 3, 9999},
        {50000, 1, false, 0, 0},    {99999, 1, false, 0, 0},   {40001, 2000, true, 3, 1}, {40001, 0, true, 3, 1},
        {40001, 2001, false, 0, 0}, {40001, -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        const size_t before = doc.Automation().PollRequests().size();
        const int16_t id = doc.CreatePollRequest(7, c.address, c.length);
        ASSERT_EQ(id != 0, c.made) << c.address << " " << c.length;
        if (!c.made) {
            EXPECT_EQ(doc.Automation().PollRequests().size(), before);
            continue;
        }
        const CModbusMsg& r = *doc.Automation().PollRequests().back();
        EXPECT_EQ(r.requestId, id);
        EXPECT_EQ(r.function, c.function) << c.address;
        EXPECT_EQ(r.address, c.start) << c.address;
        EXPECT_EQ(r.quantity, c.length);
        EXPECT_EQ(r.node, 7);
        EXPECT_EQ(r.kind, 5);
        EXPECT_EQ(r.ownerId, doc.ownerId);
        // 270 stands from creation until a reply is stored, which tells the empty data from values
        // that were read.
        EXPECT_EQ(r.result, 270);
    }
    // The second form takes function and start as given, but checks the node.
    EXPECT_EQ(doc.CreatePollRequest2(248, 3, 1, 1), 0);
    EXPECT_EQ(doc.CreatePollRequest2(1, 3, 1, 2001), 0);
    // 247 is the highest node taken. The start is not checked: -1 lands in an unsigned 16-bit
    // field and becomes 65535.
    const int16_t id = doc.CreatePollRequest2(247, 4, -1, 3);
    ASSERT_NE(id, 0);
    EXPECT_EQ(doc.Automation().PollRequests().back()->function, 4);
    EXPECT_EQ(doc.Automation().PollRequests().back()->address, 65535);
}

TEST_F(AutomationDoc, EveryMethodAnswersItsCodes)
{
    const int16_t holding = doc.CreatePollRequest(1, 40001, 10);
    const int16_t inputs = doc.CreatePollRequest(1, 30001, 4);
    const int16_t coils = doc.CreatePollRequest(1, 1, 16);
    const int16_t discretes = doc.CreatePollRequest(1, 10001, 16);
    int16_t v = 0;
    float f = 0;
    // 270 before any reply; the value is whatever the record holds.
    EXPECT_EQ(doc.ReadValue(holding, 9, v), 270);
    // In ten registers index 8 is the last one where a float fits, as it takes items 8 and 9.
    EXPECT_EQ(doc.ReadFloat(holding, 8, f), 270);
    EXPECT_EQ(doc.ReadWSFloat(inputs, 2, f), 270);
    struct Case
    {
        const char* what;
        int got, want;
    };
    // The calls run while this array is being initialised, from top to bottom, and the loop below
    // only compares. Float access to a bit table answers 256 when reading but 268 when writing. A
    // float at index 9 is out of range because it would also need item 10.
    const Case cases[] = {
        {"read unknown id", doc.ReadValue(99, 0, v), 256},
        {"read index = length", doc.ReadValue(holding, 10, v), 258},
        {"read index -1", doc.ReadValue(holding, -1, v), 258},
        {"float of coils", doc.ReadFloat(coils, 0, f), 256},
        {"ws float of inputs status", doc.ReadWSFloat(discretes, 0, f), 256},
        {"float past the end", doc.ReadFloat(holding, 9, f), 258},
        {"float index -1", doc.ReadWSFloat(holding, -1, f), 258},
        {"write unknown id", doc.WriteValue(99, 0, 1), 256},
        {"write index = length", doc.WriteValue(holding, 10, 1), 258},
        {"write index -1", doc.WriteValue(holding, -1, 1), 258},
        {"write input register", doc.WriteValue(inputs, 0, 1), 268},
        {"write input status", doc.WriteValue(discretes, 0, 1), 268},
        {"write float to coils", doc.WriteFloat(coils, 0, 1.0f), 268},
        {"write float to inputs", doc.WriteWSFloat(inputs, 0, 1.0f), 268},
        {"write float past the end", doc.WriteFloat(holding, 9, 1.0f), 258},
        {"modify unknown id", doc.ModifyPollRequest(99, 1, 40001, 1), 256},
        {"modify node 248", doc.ModifyPollRequest(holding, 248, 40001, 1), 259},
        {"modify length 2001", doc.ModifyPollRequest(holding, 1, 40001, 2001), 260},
        {"modify length -1", doc.ModifyPollRequest(holding, 1, 40001, -1), 260},
        {"modify to 2xxxx", doc.ModifyPollRequest(holding, 1, 25000, 1), 258},
        {"delete unknown id", doc.DeletePollRequest(99), 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
    // Refused calls changed nothing.
    EXPECT_EQ(doc.Automation().PollRequests().size(), 4u);
    EXPECT_TRUE(doc.Automation().PendingWrites().empty());
    // Four of the modify calls named this request with one bad argument each. All arguments have
    // to be checked before the first field is changed, or a trace would show here.
    EXPECT_EQ(doc.Automation().PollRequests()[0]->quantity, 10);

    // Writes: single coil (5) for bit tables, single register (6), and two
    // registers (16) with the float's halves in either order.
    ASSERT_EQ(doc.WriteValue(coils, 3, 1), 0);
    ASSERT_EQ(doc.WriteValue(holding, 4, -2), 0);
    ASSERT_EQ(doc.WriteFloat(holding, 2, 1.5f), 0);
    ASSERT_EQ(doc.WriteWSFloat(holding, 2, 1.5f), 0);
    ASSERT_EQ(doc.Automation().PendingWrites().size(), 4u);
    const auto& w = doc.Automation().PendingWrites();
    // The address of a write is the request's start plus the index: coils start at 1, so index 3
    // gives 4, and index 4 of the holding registers gives 5.
    EXPECT_EQ((Pdu{w[0]->function, w[0]->address, w[0]->quantity}), (Pdu{5, 4, 1}));
    EXPECT_EQ(w[0]->data[0], 1);
    EXPECT_EQ((Pdu{w[1]->function, w[1]->address, w[1]->quantity}), (Pdu{6, 5, 1}));
    EXPECT_EQ(w[1]->data[0], 0xFFFE);
    // 1.5f is 0x3FC00000, so its words are 0x0000 and 0x3FC0. WriteFloat stores the low word
    // first, WriteWSFloat the high word.
    const uint32_t bits = std::bit_cast<uint32_t>(1.5f);
    EXPECT_EQ((Pdu{w[2]->function, w[2]->address, w[2]->quantity}), (Pdu{16, 3, 2}));
    EXPECT_EQ(w[2]->data[0], bits & 0xFFFF);
    EXPECT_EQ(w[2]->data[1], bits >> 16);
    EXPECT_EQ(w[3]->data[0], bits >> 16);
    EXPECT_EQ(w[3]->data[1], bits & 0xFFFF);
    // Node and owner are taken over from the poll request the id names; the write calls have no
    // argument for them.
    for (const auto& r : w) {
        EXPECT_EQ(r->kind, 5);
        EXPECT_EQ(r->ownerId, doc.ownerId);
        EXPECT_EQ(r->node, 1);
    }

    // Modify: new table and range, 270 and cleared data, the id kept.
    doc.Automation().PollRequests()[0]->data[3] = 77;
    // No reply arrives in this test, so data and result are set by hand to look like one.
    // Otherwise the reset done by ModifyPollRequest could not be seen.
    doc.Automation().PollRequests()[0]->result = 0;
    EXPECT_EQ(doc.ModifyPollRequest(holding, 5, 30017, 3), 0);
    // m refers to the request inside the list, so its checks must stay ahead of the delete below.
    const CModbusMsg& m = *doc.Automation().PollRequests()[0];
    EXPECT_EQ((Pdu{m.function, m.address, m.quantity}), (Pdu{4, 17, 3}));
    EXPECT_EQ(m.node, 5);
    EXPECT_EQ(m.result, 270);
    EXPECT_EQ(m.data[3], 0);
    EXPECT_EQ(m.requestId, holding);
    EXPECT_EQ(doc.DeletePollRequest(holding), 0);
    EXPECT_EQ(doc.DeletePollRequest(holding), 256);
}

TEST_F(AutomationDoc, TooManyPendingWritesAreRefused)
{
    const int16_t id = doc.CreatePollRequest(1, 40001, 1);
    // No service step runs here, so nothing empties the list. A write is still let in when 2000
    // are waiting and refused at 2001, with the same 268 that a read-only table gives.
    for (int n = 0; n < 2001; ++n)
        ASSERT_EQ(doc.WriteValue(id, 0, static_cast<int16_t>(n)), 0) << n;
    EXPECT_EQ(doc.WriteValue(id, 0, 1), 268);
    EXPECT_EQ(doc.Automation().PendingWrites().size(), 2001u);
}

// The rate is kept in app, so the other document gets back the 250 that this one set. Rates from
// 50 to 10000 are taken. Anything outside returns the rate in force and emits no signal, so a
// caller learns of a refusal only by comparing the answer with what it asked for.
TEST_F(AutomationDoc, ScanRateIsOneForTheApplicationWithinLimits)
{
    CKestrov64Doc other(app);
    std::vector<int> restarts;
    QObject::connect(&app, &CAppCore::automationRateChanged, [&](int ms) { restarts.push_back(ms); });
    EXPECT_EQ(doc.SetScanRate(20), 1000);
    EXPECT_EQ(doc.SetScanRate(10001), 1000);
    EXPECT_TRUE(restarts.empty());
    EXPECT_EQ(doc.SetScanRate(250), 250);
    EXPECT_EQ(other.SetScanRate(49), 250);
    EXPECT_EQ(other.SetScanRate(50), 50);
    EXPECT_EQ(doc.SetScanRate(10000), 10000);
    EXPECT_EQ(app.automationScanRate, 10000);
    EXPECT_EQ(restarts, (std::vector<int>{250, 50, 10000}));
}

TEST_F(AutomationDoc, WithoutAConnectionRequestsSay266AndWritesAreDropped)
{
    const int16_t id = doc.CreatePollRequest(1, 40001, 2);
    // The 0 means queued, not sent. The step below drops the write instead of keeping it for a
    // later connection, so a caller has to write again once a link is up.
    ASSERT_EQ(doc.WriteValue(id, 0, 1), 0);
    doc.ServiceStep();
    int16_t v = 0;
    EXPECT_EQ(doc.ReadValue(id, 0, v), 266);
    EXPECT_TRUE(doc.Automation().PendingWrites().empty());
    EXPECT_EQ(doc.AutomationBusy(), false);
}

namespace {

// One slave serves all tests of the suite while app, document and counters are new for each.
// Values written by one test can still be there in the next, so the tests keep to separate address
// ranges.
class AutomationPolls : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { slave_ = new PymodbusSlave(PymodbusSlave::Kind::Tcp); }
    static void TearDownTestSuite() { delete slave_; }
    void SetUp() override
    {
        ASSERT_TRUE(slave_->ok()) << slave_->log();
        ASSERT_NE(OpenTcp(app, "tcp", slave_->port()), nullptr);
        doc.InitNew("Kestrov1");
        // Without this binding the service step would answer 266 and send nothing, and the tests
        // would fail far from the cause.
        ASSERT_EQ(doc.ConnectionName(), "tcp");
    }
    // One tick of timer 4 and the pass (or writes) it starts.
    bool Tick()
    {
        // ServiceAll only starts the work. The replies come in through the event loop, which
        // PumpUntil has to run, and the document stays busy until the last request of the pass is
        // answered.
        CKestrov64Doc::ServiceAll(app);
        return PumpUntil([this] { return !doc.AutomationBusy(); });
    }
    static PymodbusSlave* slave_;
    CAppCore app;
    CKestrov64Doc doc{app};
};
PymodbusSlave* AutomationPolls::slave_ = nullptr;

} // namespace

TEST_F(AutomationPolls, OnePassReadsEveryRequestInOrderThenWaits)
{
    const int16_t a = doc.CreatePollRequest(1, 40011, 4);
    const int16_t b = doc.CreatePollRequest(2, 30021, 3);
    const int16_t c = doc.CreatePollRequest(3, 5, 9);
    int16_t v = 0;
    ASSERT_EQ(doc.ReadValue(a, 0, v), 270);
    ASSERT_TRUE(Tick());
    // Wire addresses are one below the start: 40011 has start 11 and goes out as 10.
    EXPECT_EQ(Requests(SentBytes(doc)), (std::vector<Pdu>{{3, 10, 4}, {4, 20, 3}, {1, 4, 9}}));
    EXPECT_EQ(doc.Poll().PollCount(), 3);
    EXPECT_EQ(doc.Poll().ResponseCount(), 3);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(doc.ReadValue(a, static_cast<int16_t>(i), v), 0);
        EXPECT_EQ(static_cast<uint16_t>(v), wireHolding(10 + i));
    }
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(doc.ReadValue(b, static_cast<int16_t>(i), v), 0);
        EXPECT_EQ(static_cast<uint16_t>(v), wireInput(20 + i));
    }
    for (int i = 0; i < 9; ++i) {
        ASSERT_EQ(doc.ReadValue(c, static_cast<int16_t>(i), v), 0);
        EXPECT_EQ(v, wireCoil(4 + i) ? 1 : 0) << i;
    }
    float f = 0;
    ASSERT_EQ(doc.ReadFloat(a, 1, f), 0);
    // Index 1 takes wire registers 11 and 12. ReadFloat has the low word first, so 12 is the high
    // half; ReadWSFloat below takes its first register as the high half.
    EXPECT_EQ(f, FloatOf(wireHolding(12), wireHolding(11)));
    ASSERT_EQ(doc.ReadWSFloat(b, 0, f), 0);
    EXPECT_EQ(f, FloatOf(wireInput(20), wireInput(21)));
    // The pass is over: nothing goes out until the next tick.
    Pump(300);
    EXPECT_EQ(doc.Poll().PollCount(), 3);
    ASSERT_TRUE(Tick());
    EXPECT_EQ(doc.Poll().PollCount(), 6);
}

TEST_F(AutomationPolls, WritesGoFirstAndReachTheSlave)
{
    const int16_t regs = doc.CreatePollRequest(1, 40201, 6);
    const int16_t coils = doc.CreatePollRequest(1, 301, 3);
    ASSERT_EQ(doc.WriteValue(regs, 0, -1234), 0);
    ASSERT_EQ(doc.WriteFloat(regs, 1, 2.75f), 0);
    ASSERT_EQ(doc.WriteWSFloat(regs, 3, -0.5f), 0);
    ASSERT_EQ(doc.WriteValue(coils, 1, 1), 0); // wire coil 301: 301 % 3 != 0, so it was off
    ASSERT_EQ(doc.WriteValue(coils, 0, 0), 0); // wire coil 300 was on
    // Each write reply runs the next step: the writes, then one pass.
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(doc.Automation().PendingWrites().empty());
    const auto sent = Requests(SentBytes(doc));
    // Five writes in the order they were queued, then one read for each of the two requests.
    ASSERT_EQ(sent.size(), 7u);
    // 40201 is wire address 200, and -1234 is 0xFB2E as 16 bits.
    EXPECT_EQ(sent[0], (Pdu{6, 200, 0xFB2E})); // single register: address then value
    EXPECT_EQ(sent[1], (Pdu{16, 201, 2}));
    EXPECT_EQ(sent[2], (Pdu{16, 203, 2}));
    EXPECT_EQ(sent[3].function, 5);
    EXPECT_EQ(sent[5], (Pdu{3, 200, 6}));
    EXPECT_EQ(sent[6], (Pdu{1, 300, 3}));
    int16_t v = 0;
    float f = 0;
    ASSERT_EQ(doc.ReadValue(regs, 0, v), 0);
    EXPECT_EQ(v, -1234);
    ASSERT_EQ(doc.ReadFloat(regs, 1, f), 0);
    EXPECT_EQ(f, 2.75f);
    ASSERT_EQ(doc.ReadWSFloat(regs, 3, f), 0);
    EXPECT_EQ(f, -0.5f);
    ASSERT_EQ(doc.ReadValue(regs, 5, v), 0);
    // The writes covered one register and two floats, wire 200 to 204, so 205 must still have the
    // slave's own value.
    EXPECT_EQ(static_cast<uint16_t>(v), wireHolding(205)); // untouched
    ASSERT_EQ(doc.ReadValue(coils, 0, v), 0);
    EXPECT_EQ(v, 0);
    ASSERT_EQ(doc.ReadValue(coils, 1, v), 0);
    EXPECT_EQ(v, 1);
}

TEST_F(AutomationPolls, ARequestDeletedWhileOutDoesNotStopTheService)
{
    const int16_t a = doc.CreatePollRequest(1, 40401, 2);
    const int16_t b = doc.CreatePollRequest(1, 40411, 2);
    CKestrov64Doc::ServiceAll(app);
    // The event loop has not run since the poll was started, so its reply cannot have been handled
    // yet. Pumping before the delete would miss the case under test.
    ASSERT_EQ(doc.AutomationBusy(), true); // a is on its way
    ASSERT_EQ(doc.DeletePollRequest(a), 0);
    // Its reply finds no request: a new pass starts at once and reads b.
    int16_t v = 0;
    // Being idle alone is not enough: b answers 270 until its own reply is stored, so the second
    // condition proves that the new pass really read it.
    ASSERT_TRUE(PumpUntil([&] { return !doc.AutomationBusy() && doc.ReadValue(b, 0, v) == 0; }));
    EXPECT_EQ(static_cast<uint16_t>(v), wireHolding(410));
    // And the ticks go on.
    const int before = doc.Poll().PollCount();
    ASSERT_TRUE(Tick());
    // Only b is left in the list, so a full pass is one poll.
    EXPECT_EQ(doc.Poll().PollCount(), before + 1);
}

TEST_F(AutomationPolls, ARequestChangedWhileOutKeepsItsOwnContents)
{
    const int16_t a = doc.CreatePollRequest(1, 40501, 2);
    CKestrov64Doc::ServiceAll(app);
    // The request goes from holding registers to three input registers while the reply to the old
    // question is still on its way. Storing that reply would show holding values under the new
    // definition.
    ASSERT_EQ(doc.ModifyPollRequest(a, 1, 30501, 3), 0);
    ASSERT_TRUE(PumpUntil([&] { return !doc.AutomationBusy(); }));
    int16_t v = 0;
    // Unlike after a delete, no new pass follows by itself: the request stays at 270 until the
    // next tick.
    EXPECT_EQ(doc.ReadValue(a, 0, v), 270); // the old reply was discarded
    EXPECT_EQ(v, 0);
    ASSERT_TRUE(Tick());
    ASSERT_EQ(doc.ReadValue(a, 2, v), 0);
    EXPECT_EQ(static_cast<uint16_t>(v), wireInput(502));
}

TEST_F(AutomationPolls, AClosedConnectionGives266)
{
    const int16_t a = doc.CreatePollRequest(1, 40601, 2);
    ASSERT_TRUE(Tick());
    int16_t v = 0;
    ASSERT_EQ(doc.ReadValue(a, 0, v), 0);
    // Closed with a poll out: the service neither waits for it forever nor
    // keeps the old values' code.
    CKestrov64Doc::ServiceAll(app);
    // The poll has to be out before the link is closed, or the next check would pass without
    // testing anything.
    ASSERT_EQ(doc.AutomationBusy(), true);
    app.DisconnectByName("tcp");
    // Checked without pumping: closing the link must itself end the wait, since no reply will come
    // to do it.
    EXPECT_EQ(doc.AutomationBusy(), false);
    ASSERT_EQ(doc.WriteValue(a, 0, 1), 0);
    CKestrov64Doc::ServiceAll(app);
    // The code changes only with this service step, which finds no connection; the write queued
    // just before it is dropped by the same step.
    EXPECT_EQ(doc.ReadValue(a, 0, v), 266);
    EXPECT_TRUE(doc.Automation().PendingWrites().empty());
    // A connection of another name may lead to another device: the document
    // waits for its own, and with it the values come back.
    ASSERT_NE(OpenTcp(app, "tcp2", slave_->port()), nullptr);
    EXPECT_TRUE(doc.ConnectionName().isEmpty());
    ASSERT_NE(OpenTcp(app, "tcp", slave_->port()), nullptr);
    ASSERT_EQ(doc.ConnectionName(), "tcp");
    ASSERT_TRUE(Tick());
    EXPECT_EQ(doc.ReadValue(a, 0, v), 0);
}
