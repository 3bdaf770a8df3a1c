// A scan document polling the pymodbus slave through CConnect and the real
// library, over Modbus/TCP and over an RTU pty pair.
#include "link/test_connect_support.h"

#include "link/CModbusMsg.h"
#include "peers/TarquelLink.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"

#include <memory>
#include <optional>

using namespace kvtest;
using namespace kvpeers;

namespace {

// Keeps the view's outstanding flag the way the scan view does.
struct Poller
{
    // The signal handler holds this object's address, so a Poller has to stay where it was built
    // and must not be copied.
    explicit Poller(CKestrov64Doc& d) : doc(d)
    {
        // Hint 1 clears the flag; other hints leave it as it is.
        QObject::connect(&doc, &CKestrov64Doc::updateViews, [this](int h) { outstanding &= h != 1; });
    }
    // PollStep sets the flag when it sends a poll, and the reply clears it through updateViews. If
    // nothing was sent the wait ends at once with true, so callers check the result or the
    // counters as well.
    bool Cycle()
    {
        doc.PollStep(outstanding);
        return PumpUntil([this] { return !outstanding; });
    }
    CKestrov64Doc& doc;
    bool outstanding = false;
};

// Takes the 0-based wire address, one less than the address in a request; any function other than
// 1 to 3 reads the input registers.
uint16_t Wire(int function, uint32_t a)
{
    switch (function) {
    case 1: return wireCoil(a);
    case 2: return wireDiscrete(a);
    case 3: return wireHolding(a);
    default: return wireInput(a);
    }
}

// Sets the 1-based address and leaves the node at its default.
void Define(CKestrov64Doc& doc, uint8_t function, uint16_t address, uint16_t quantity)
{
    doc.Poll().EditRequest().function = function;
    doc.Poll().EditRequest().address = address;
    doc.Poll().EditRequest().quantity = quantity;
}

// The document's cells in every display format equal those of the peer's table.
void ExpectShowsPeerTable(const CKestrov64Doc& doc)
{
    const CModbusMsg& got = doc.Poll().Request();
    // want starts as a copy and only its data is replaced, so any cell that differs is due to the
    // data. A failing ASSERT here leaves this helper only; the calling test goes on.
    CModbusMsg want = got;
    for (int i = 0; i < got.quantity; ++i)
        want.data[static_cast<size_t>(i)] = Wire(got.function, static_cast<uint32_t>(got.address - 1 + i));
    for (int format = 0; format < DisplayFormat::Count; ++format)
        for (int i = 0; i < got.quantity; ++i)
            ASSERT_EQ(FormatCell(got, i, format, false), FormatCell(want, i, format, false))
                << "format " << format << " item " << i;
    if (got.function < 3)
        return; // bit types have their own texts
    // Checks one format against a text built here, since the comparison above uses FormatCell on
    // both sides. A value of 42 must show as " <00042>".
    for (int i = 0; i < got.quantity; ++i)
        EXPECT_EQ(FormatCell(got, i, DisplayFormat::Unsigned, false),
                  QStringLiteral(" <%1>").arg(want.data[size_t(i)], 5, 10, QLatin1Char('0')));
}

std::vector<uint8_t> TrafficDirection(const CKestrov64Doc& doc, int direction)
{
    std::vector<uint8_t> out;
    for (int k = 0; k < doc.TrafficLength(); ++k)
        if ((doc.TrafficDir(k) != 0) == (direction != 0))
            out.push_back(doc.TrafficByte(k));
    return out;
}

// The slave is shared by the suite; app and document are new for each test, so the poll counts
// start at 0.
class TcpDocument : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { slave_ = new PymodbusSlave(PymodbusSlave::Kind::Tcp); }
    static void TearDownTestSuite() { delete slave_; }
    void SetUp() override
    {
        ASSERT_TRUE(slave_->ok()) << slave_->log();
        ASSERT_NE(OpenTcp(app, "tcp", slave_->port()), nullptr);
        doc.InitNew("Kestrov1");
    }
    static PymodbusSlave* slave_;
    CAppCore app;
    CKestrov64Doc doc{app};
};
PymodbusSlave* TcpDocument::slave_ = nullptr;

TEST_F(TcpDocument, ShowsThePeersValuesOfEveryPointType)
{
    EXPECT_EQ(doc.title, "Kestrov1 (tcp)");
    Poller poller(doc);
    struct Case
    {
        uint8_t function;
        uint16_t address;
        uint16_t quantity;
    };
    // One case for each read function. The 33 bits need five reply bytes with a single bit used in
    // the last, and 65000 does not fit a signed 16-bit address.
    for (const Case& c : {Case{1, 1, 40}, Case{2, 7, 33}, Case{3, 100, 24}, Case{4, 65000, 12}}) {
        Define(doc, c.function, c.address, c.quantity);
        ASSERT_TRUE(poller.Cycle());
        ASSERT_EQ(doc.Poll().Request().result, 0) << int(c.function);
        ExpectShowsPeerTable(doc);
    }
    EXPECT_EQ(doc.Poll().PollCount(), 4);
    EXPECT_EQ(doc.Poll().ResponseCount(), 4);
}

TEST_F(TcpDocument, TrafficRingHoldsTheFramesOnTheWire)
{
    Poller poller(doc);
    Define(doc, 3, 11, 2);
    ASSERT_TRUE(poller.Cycle());
    const auto sent = TrafficDirection(doc, 0);
    const auto received = TrafficDirection(doc, 1);
    ASSERT_EQ(sent.size(), 12u);
    // The first two bytes are the transaction id, which is not fixed, so the comparison starts
    // behind it. Address 11 goes out as 10.
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 2, sent.end()),
              (std::vector<uint8_t>{0, 0, 0, 6, 1, 3, 0, 10, 0, 2}));
    // Seven header bytes, function, byte count and two registers of two bytes make 13. The length
    // field says 7 because it starts counting at the unit id.
    ASSERT_EQ(received.size(), 13u);
    EXPECT_EQ(std::vector<uint8_t>(received.begin(), received.begin() + 2),
              std::vector<uint8_t>(sent.begin(), sent.begin() + 2)); // transaction id echoed
    const uint16_t a = wireHolding(10), b = wireHolding(11);
    EXPECT_EQ(std::vector<uint8_t>(received.begin() + 2, received.end()),
              (std::vector<uint8_t>{0, 0, 0, 7, 1, 3, 4, uint8_t(a >> 8), uint8_t(a), uint8_t(b >> 8), uint8_t(b)}));
    doc.ResetCounters();
    EXPECT_EQ(doc.TrafficLength(), 0);
    EXPECT_EQ(doc.Poll().PollCount(), 0);
}

TEST_F(TcpDocument, DefinitionChangedWhilePendingShows267Once)
{
    Poller poller(doc);
    Define(doc, 3, 1, 10);
    doc.PollStep(poller.outstanding);
    // This has to come before the event loop runs. The reply then brings ten items for a
    // definition of eleven and is answered with 267; the next cycle asks for eleven and succeeds.
    doc.Poll().EditRequest().quantity = 11;
    ASSERT_TRUE(PumpUntil([&] { return !poller.outstanding; }));
    EXPECT_EQ(doc.Poll().Request().result, 267);
    ASSERT_TRUE(poller.Cycle());
    EXPECT_EQ(doc.Poll().Request().result, 0);
}

TEST_F(TcpDocument, TwoDocumentsShareOneConnection)
{
    CKestrov64Doc other(app);
    other.InitNew("Kestrov2");
    Define(doc, 3, 1, 5);
    Define(other, 4, 1, 5);
    Poller p1(doc), p2(other);
    for (int round = 0; round < 3; ++round) {
        // Both polls are started before either reply is handled, so the shared connection has to
        // bring each reply to the document that asked.
        doc.PollStep(p1.outstanding);
        other.PollStep(p2.outstanding);
        ASSERT_TRUE(PumpUntil([&] { return !p1.outstanding && !p2.outstanding; }));
    }
    for (const CKestrov64Doc* d : {&doc, &other}) {
        EXPECT_EQ(d->Poll().Request().result, 0);
        EXPECT_EQ(d->Poll().PollCount(), 3);
        EXPECT_EQ(d->Poll().ResponseCount(), 3);
        ExpectShowsPeerTable(*d);
        // Three read requests of 12 bytes each; traffic of the other document would make it more.
        EXPECT_EQ(TrafficDirection(*d, 0).size(), 36u); // only its own three requests
    }
}

TEST(DocumentWithoutConnection, PollGives266AndNoCount)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    doc.InitNew("Kestrov1");
    EXPECT_EQ(doc.title, "Kestrov1 (Not Connected)");
    bool outstanding = false;
    doc.PollStep(outstanding);
    EXPECT_EQ(doc.Poll().Request().result, 266);
    EXPECT_EQ(doc.Poll().PollCount(), 0);
    CModbusMsg write;
    // This message stays with the caller and gets its result in place. QueueRequest below takes
    // ownership instead, so a refusal has to hand the message back.
    EXPECT_EQ(doc.QueueEmbedded(write), SubmitOutcome::Refused);
    EXPECT_EQ(write.result, 266);
    const Submitted poll = doc.QueueRequest(std::make_unique<CModbusMsg>());
    EXPECT_EQ(poll.outcome, SubmitOutcome::Refused);
    ASSERT_TRUE(poll.refused); // given back
    EXPECT_EQ(poll.refused->result, 266);
}

TEST(DocumentTraffic, RingKeepsTheNewest1024BytesInOrder)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    std::vector<int> shifts;
    QObject::connect(&doc, &CKestrov64Doc::trafficShifted, [&](int n) { shifts.push_back(n); });
    std::vector<uint16_t> words(1000);
    // The low byte of a word is the data and bit 8 the direction, here set for odd i: 301 gives
    // byte 0x2D with direction 1.
    for (int i = 0; i < 1000; ++i)
        words[size_t(i)] = static_cast<uint16_t>((i & 0xFF) | ((i & 1) << 8));
    doc.AddTraffic(words.data(), 1000);
    EXPECT_EQ(doc.TrafficLength(), 1000);
    doc.AddTraffic(words.data(), 100); // wraps: 1100 bytes seen
    EXPECT_EQ(doc.TrafficLength(), 1024);
    EXPECT_TRUE(doc.TrafficWrapped());
    doc.AddTraffic(words.data(), 10);
    // The first call fits and shifts nothing. The second brings 1100 bytes into 1024 places and
    // pushes out 76; once the ring is full, all 10 of the third push out as many.
    EXPECT_EQ(shifts, (std::vector<int>{76, 10}));
    // Newest 1024 of the sequence 0..999, 0..99, 0..9.
    std::vector<int> all;
    for (int i = 0; i < 1000; ++i)
        all.push_back(i);
    for (int i = 0; i < 100; ++i)
        all.push_back(i);
    for (int i = 0; i < 10; ++i)
        all.push_back(i);
    for (int k = 0; k < 1024; ++k) {
        // The sequence has 1110 entries, so the oldest byte still kept is entry 86.
        const int v = all[all.size() - 1024 + size_t(k)];
        ASSERT_EQ(doc.TrafficByte(k), v & 0xFF) << k;
        ASSERT_EQ(doc.TrafficDir(k), v & 1) << k;
    }
}

// RTU over a socat pty pair, and one document on each of two connections.
TEST(RtuDocument, PollsOverAPtyBesideATcpConnection)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.log();
    PymodbusSlave rtu(PymodbusSlave::Kind::Rtu, {.serialPath = pty.slaveSide()});
    ASSERT_TRUE(rtu.ok()) << rtu.log();
    PymodbusSlave tcp(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(tcp.ok()) << tcp.log();
    CAppCore app;
    // Maps port 5 to the pty's path, which must be done before the connection on that port is
    // opened.
    TqSetComPort(5, pty.masterSide().c_str());
    app.quickSettings.serial = serialParams();
    ASSERT_NE(app.OpenConnection(SerialSettings("COMM5", 5, 1, 1000)), nullptr);
    EXPECT_EQ(app.connectionText, "COMM5");
    // This document is set up while COMM5 is the only connection and stays bound to it when the
    // second one opens. The later document gets "net".
    CKestrov64Doc serialDoc(app);
    serialDoc.InitNew("Kestrov1");
    ASSERT_NE(OpenTcp(app, "net", tcp.port()), nullptr);
    CKestrov64Doc netDoc(app);
    netDoc.InitNew("Kestrov2");
    EXPECT_EQ(serialDoc.ConnectionName(), "COMM5");
    EXPECT_EQ(netDoc.ConnectionName(), "net");
    Define(serialDoc, 3, 21, 6);
    Define(netDoc, 4, 3, 8);
    Poller ps(serialDoc), pn(netDoc);
    for (int round = 0; round < 2; ++round) {
        serialDoc.PollStep(ps.outstanding);
        netDoc.PollStep(pn.outstanding);
        ASSERT_TRUE(PumpUntil([&] { return !ps.outstanding && !pn.outstanding; }));
    }
    ExpectShowsPeerTable(serialDoc);
    ExpectShowsPeerTable(netDoc);
    EXPECT_EQ(serialDoc.Poll().ResponseCount(), 2);
    // RTU traffic is exactly the two frames with their CRCs.
    const auto sent = TrafficDirection(serialDoc, 0);
    // Address 21 goes out as 20, and the CRC brings the six bytes to eight. Two rounds were
    // polled, so only the first frame is compared.
    const auto request = WithCrc({1, 3, 0, 20, 0, 6});
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 8), request);
    std::vector<uint8_t> reply{1, 3, 12};
    for (uint32_t a = 20; a < 26; ++a) {
        reply.push_back(uint8_t(wireHolding(a) >> 8));
        reply.push_back(uint8_t(wireHolding(a)));
    }
    const auto received = TrafficDirection(serialDoc, 1);
    // Three leading bytes, twelve of data for six registers and two of CRC make 17.
    EXPECT_EQ(std::vector<uint8_t>(received.begin(), received.begin() + 17), WithCrc(reply));
}

} // namespace
