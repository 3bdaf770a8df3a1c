// View > Export Traffic Data byte for byte: a Modbus/TCP exchange with the
// pymodbus slave, an RTU one over a pty pair, a new document, a ring that has
// wrapped, and a file that cannot be created.
#include "link/test_connect_support.h"

#include "peers/TarquelLink.h"
#include "scan/CKestrov64Doc.h"
#include "scan/TrafficExport.h"
#include "scan/ValueFormat.h"

#include <QFile>

using namespace kvtest;
using namespace kvpeers;

namespace {

// Steps the document through whole request and reply cycles. The signal handler keeps this
// object's address, so it must stay where it was built.
struct Poller
{
    explicit Poller(CKestrov64Doc& d) : doc(d)
    {
        // Hint 1 ends the cycle by clearing the flag; other hints leave it alone.
        QObject::connect(&doc, &CKestrov64Doc::updateViews, [this](int h) { outstanding &= h != 1; });
    }
    // Tells only that the cycle ended, not that the slave answered well. A test that needs this
    // looks at the request's result or at the recorded bytes.
    bool Cycle()
    {
        doc.PollStep(outstanding);
        return PumpUntil([this] { return !outstanding; });
    }
    CKestrov64Doc& doc;
    bool outstanding = false;
};

// Uses the same TrafficByteText as the display, so it can't show an error in the byte format
// itself. The literal texts such as "[001]" and "[0b]" in the tests pin that.
QByteArray Bracketed(const std::vector<uint8_t>& bytes, int format)
{
    QByteArray out;
    for (uint8_t b : bytes)
        out += TrafficByteText(b, format).toLatin1();
    return out;
}

// A file that can't be opened gives a marker text, so it isn't mistaken for the empty file that
// one test expects.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cannot read>");
}

// The two labels differ in more than their names: three line breaks come before a receive block,
// two before a send block.
const QByteArray kToReceive = "\r\n\r\n\r\nRCV: ";
const QByteArray kToSend = "\r\n\r\nXMT: ";

TEST(TrafficExport, ModbusTcpExchangesInHex)
{
    PymodbusSlave slave(PymodbusSlave::Kind::Tcp);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CAppCore app;
    ASSERT_NE(OpenTcp(app, "tcp", slave.port()), nullptr);
    CKestrov64Doc doc(app);
    doc.InitNew("Kestrov1");
    doc.Poll().EditRequest().function = 3;
    doc.Poll().EditRequest().address = 11;
    doc.Poll().EditRequest().quantity = 2;
    doc.Display().SetFormat(DisplayFormat::Hex);
    Poller poller(doc);
    ASSERT_TRUE(poller.Cycle());
    ASSERT_TRUE(poller.Cycle());
    // A cycle is 25 bytes: the request has a 7-byte header and 5 bytes of function, address and
    // quantity; the reply has the header, function, byte count and 4 data bytes. So the four
    // frames start at 0, 12, 25 and 37, the offsets passed to id below.
    ASSERT_EQ(doc.TrafficLength(), 2 * (12 + 13));
    // The transaction ids are the link's; everything else is fixed.
    const auto id = [&](int k) { return std::vector<uint8_t>{doc.TrafficByte(k), doc.TrafficByte(k + 1)}; };
    // Both arrays leave out the transaction id. Address 11 goes out as 10, and the length field
    // counts from the unit id on: 6 bytes here, 7 in the reply.
    const std::vector<uint8_t> request{0, 0, 0, 6, 1, 3, 0, 10, 0, 2};
    const std::vector<uint8_t> reply{0, 0, 0, 7, 1, 3, 4, 0x00, 0x1f, 0x00, 0x22};
    const int h = DisplayFormat::Hex;
    const QByteArray expected = Bracketed(id(0), h) + Bracketed(request, h) + kToReceive + Bracketed(id(12), h) +
                                Bracketed(reply, h) + kToSend + Bracketed(id(25), h) + Bracketed(request, h) +
                                kToReceive + Bracketed(id(37), h) + Bracketed(reply, h);
    EXPECT_EQ(TrafficExport::Text(doc), expected);
    EXPECT_TRUE(expected.startsWith("[")) << "the first block has no label";
    EXPECT_TRUE(expected.contains("RCV: [") && expected.contains("XMT: ["));
    TempDirGuard dir;
    QString failure;
    ASSERT_TRUE(TrafficExport::Save(dir.File("tcp.txt"), doc, &failure)) << failure.toStdString();
    EXPECT_EQ(ReadFile(dir.File("tcp.txt")), expected);
}

TEST(TrafficExport, RtuExchangeOverAPtyInDecimal)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.log();
    PymodbusSlave rtu(PymodbusSlave::Kind::Rtu, {.serialPath = pty.slaveSide()});
    ASSERT_TRUE(rtu.ok()) << rtu.log();
    CAppCore app;
    // The port must be mapped to the pty before the connection is opened.
    TqSetComPort(6, pty.masterSide().c_str());
    app.quickSettings.serial = serialParams();
    ASSERT_NE(app.OpenConnection(SerialSettings("COMM6", 6, 1, 1000)), nullptr);
    CKestrov64Doc doc(app);
    doc.InitNew("Kestrov1");
    doc.Poll().EditRequest().function = 3;
    doc.Poll().EditRequest().address = 21;
    doc.Poll().EditRequest().quantity = 2;
    doc.Display().SetFormat(DisplayFormat::Unsigned);
    Poller poller(doc);
    ASSERT_TRUE(poller.Cycle());
    // Cycle doesn't check this; without it a timeout would show up only as a confusing text
    // difference.
    ASSERT_EQ(doc.Poll().Request().result, 0);
    const uint16_t a = wireHolding(20), b = wireHolding(21);
    const auto request = WithCrc({1, 3, 0, 20, 0, 2});
    // Registers travel high byte first: 0x1234 is sent as 0x12, 0x34.
    const auto reply = WithCrc({1, 3, 4, uint8_t(a >> 8), uint8_t(a), uint8_t(b >> 8), uint8_t(b)});
    const int u = DisplayFormat::Unsigned;
    // "[001][003][000][020][000][002][crc][crc]\r\n\r\n\r\nRCV: [001][003][004]..."
    const QByteArray expected = Bracketed(request, u) + kToReceive + Bracketed(reply, u);
    EXPECT_EQ(TrafficExport::Text(doc), expected);
    EXPECT_TRUE(expected.startsWith("[001][003][000][020][000][002]"));
    TempDirGuard dir;
    ASSERT_TRUE(TrafficExport::Save(dir.File("rtu.txt"), doc));
    EXPECT_EQ(ReadFile(dir.File("rtu.txt")), expected);
}

TEST(TrafficExport, NewDocumentGivesAnEmptyFileEvenOverAnOldOne)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    TempDirGuard dir;
    const QString path = dir.File("old.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("what was there");
    }
    // With no traffic Save must still create the file and empty an old one, so that earlier data
    // isn't taken for this document's.
    ASSERT_TRUE(TrafficExport::Save(path, doc));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(ReadFile(path), QByteArray());
    // After a reset the ring counts as empty again.
    const uint16_t words[] = {0x001, 0x102};
    // Bit 0x100 marks a received byte and the low eight bits are its value, so these are a sent 1
    // and a received 2.
    doc.AddTraffic(words, 2);
    // A text that starts with a sent byte has no label in front; labels appear where the direction
    // changes, or at the start if the first byte was received.
    EXPECT_EQ(TrafficExport::Text(doc), "[001]" + kToReceive + "[002]"); // Unsigned: decimal
    doc.ResetCounters();
    EXPECT_EQ(TrafficExport::Text(doc), QByteArray());
}

// Oldest first once the ring has wrapped: when the oldest byte kept was
// received, the file starts with the receive label.
TEST(TrafficExport, WrappedRingStartsAtTheOldestByte)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    doc.Display().SetFormat(DisplayFormat::Hex);
    std::vector<uint16_t> words;
    for (int i = 0; i < 100; ++i)
        words.push_back(uint16_t(0x0A));
    for (int i = 0; i < 1000; ++i)
        words.push_back(uint16_t(0x100 | (i & 0xFF)));
    for (int i = 0; i < 30; ++i)
        words.push_back(uint16_t(0x0B));
    // 100 + 1000 + 30 makes 1130 words. With the first 106 gone, 1024 stay in the ring.
    doc.AddTraffic(words.data(), static_cast<int>(words.size()));
    ASSERT_TRUE(doc.TrafficWrapped());
    QByteArray expected = kToReceive;
    // Byte values repeat after 256, so the expected text follows the same i & 0xFF as the input,
    // starting at received byte 6.
    for (int i = 6; i < 1000; ++i) // 106 bytes pushed out: 100 sent, 6 received
        expected += TrafficByteText(uint8_t(i & 0xFF), DisplayFormat::Hex).toLatin1();
    // The change from received to sent bytes inside the kept part brings the send label.
    expected += kToSend + QByteArray("[0b]").repeated(30);
    EXPECT_EQ(TrafficExport::Text(doc), expected);
}

// Save doesn't create missing folders; it returns false and gives the full path, a colon and then
// the reason.
TEST(TrafficExport, FileThatCannotBeCreatedSaysWhere)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    TempDirGuard dir;
    QString failure;
    EXPECT_FALSE(TrafficExport::Save(dir.File("missing/x.txt"), doc, &failure));
    EXPECT_TRUE(failure.startsWith(dir.File("missing/x.txt") + QStringLiteral(": "))) << failure.toStdString();
}

} // namespace
