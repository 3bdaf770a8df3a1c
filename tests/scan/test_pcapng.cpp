// The pcapng export of a window's frames, read back by tshark (Wireshark's
// dissectors, independent of us): every Modbus/TCP frame decodes with its
// function, transaction id and register values between the link's real
// ends, and an RTU link's frames decode as Modbus RTU with the option the
// read-me gives. The file is written atomically and a failure names it.
#include "link/test_connect_support.h"

#include "common/FileSizeLimit.h"
#include "peers/TarquelLink.h"
#include "scan/CKestrov64Doc.h"
#include "scan/TrafficPcapng.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <optional>

using namespace kvtest;
using namespace kvpeers;

namespace {

// The option of the read-me that makes tshark decode user link type 0 as
// Modbus RTU.
const QString kRtuOption = QStringLiteral(R"x(uat:user_dlts:"User 0 (DLT=147)","mbrtu","0","","0","")x");

// Runs one request at a time on the document and waits for its end. The signal handler keeps the
// address of this object, so a Poller must not be copied or moved once built.
struct Poller
{
    explicit Poller(CKestrov64Doc& d) : doc(d)
    {
        // Only hint 1 clears the flag: h != 1 is then false and the &= drops it. Other hints leave
        // it as it was.
        QObject::connect(&doc, &CKestrov64Doc::updateViews, [this](int h) { outstanding &= h != 1; });
    }
    bool Poll(uint8_t function, uint16_t address, uint16_t quantity)
    {
        doc.Poll().EditRequest().function = function;
        doc.Poll().EditRequest().address = address;
        doc.Poll().EditRequest().quantity = quantity;
        doc.PollStep(outstanding);
        // The result is read only if the wait succeeded, since it belongs to this request only
        // once the request has ended. A reply with a nonzero result counts as a failed poll.
        return PumpUntil([this] { return !outstanding; }) && doc.Poll().Request().result == 0;
    }
    CKestrov64Doc& doc;
    bool outstanding = false;
};

// tshark's verbose decode, one text per packet.
QStringList Packets(const QString& file, const QStringList& extra)
{
    QProcess p;
    p.start(QStringLiteral("tshark"), QStringList{QStringLiteral("-r"), file, QStringLiteral("-V")} + extra);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function can't
    // do as it returns a list. The limit is in milliseconds, so a minute.
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    // With (?m) the ^ matches at each line start, so the text is cut at every "Frame N:" heading.
    // The heading itself is dropped, and so is the empty piece before the first one; index 0 is
    // therefore tshark's frame 1.
    QStringList packets = out.split(QRegularExpression(QStringLiteral("(?m)^Frame \\d+:")), Qt::SkipEmptyParts);
    return packets;
}

// Takes the first match in the packet and reads its first group as a decimal number. A missing
// field gives -1, which no expected port, id, count or address can equal, so the comparison fails
// instead of passing by chance.
int Field(const QString& packet, const QString& pattern)
{
    const auto m = QRegularExpression(pattern).match(packet);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The register values of a reply as tshark shows them, in order.
std::vector<int> Registers(const QString& packet)
{
    std::vector<int> values;
    // Only the value is captured, not the register number, so the order of the result is the order
    // in which tshark lists the registers.
    static const QRegularExpression re(QStringLiteral("Register \\d+ \\(UINT16\\): (\\d+)"));
    for (auto it = re.globalMatch(packet); it.hasNext();)
        values.push_back(it.next().captured(1).toInt());
    return values;
}

// The address counts from 1 as the document does; on the wire it is one less, so address 40 is
// sent as reference number 39.
struct Poll
{
    uint8_t function;
    uint16_t address;
    uint16_t quantity;
};
// Both tests run this list in order and work out frame indexes from it, so a new row is covered
// without other changes. Functions 3 and 4 are both present, to cover holding and input registers.
constexpr Poll kPolls[] = {{3, 1, 10}, {3, 40, 5}, {4, 7, 3}, {3, 1000, 2}};

// The values the slave must have answered with, computed without looking at the capture. {3, 40,
// 5} gives wireHolding(39) to wireHolding(43). Any function but 3 is taken as input registers, so
// the list may hold only 3 and 4.
std::vector<int> PeerValues(const Poll& p)
{
    std::vector<int> v;
    for (int i = 0; i < p.quantity; ++i) {
        const uint32_t a = p.address - 1u + static_cast<uint32_t>(i);
        v.push_back(p.function == 3 ? wireHolding(a) : wireInput(a));
    }
    return v;
}

// Frames of a document on a Modbus/TCP or a TLS connection to pymodbus.
class PcapngMbap : public ::testing::TestWithParam<bool>
{
};

// Runs the polls over a live link, saves the recorded frames and holds tshark's decode against
// three sources: the frames in the document, the link's endpoints and the slave's register values.
// The TCP and TLS runs share all checks, so a TLS link must export its frames as readable
// Modbus/TCP too.
TEST_P(PcapngMbap, FramesDecodeBetweenTheRealEnds)
{
    const bool tls = GetParam();
    if (tls)
        ASSERT_TRUE(Certs::shared().ok()) << Certs::shared().error();
    PymodbusSlave::Options options;
    if (tls)
        options.certs = &Certs::shared();
    PymodbusSlave slave(tls ? PymodbusSlave::Kind::Tls : PymodbusSlave::Kind::Tcp, options);
    ASSERT_TRUE(slave.ok()) << slave.log();
    CAppCore app;
    CConnect* c = nullptr;
    if (tls) {
        // The client certificate's folder holds the test CA (ca.crt), which
        // the library trusts for the server's certificate.
        ConnectionSettings s = TcpSettings("plc", slave.port());
        s.isTcp = 0;
        s.isSecure = 1;
        s.address = "localhost";
        s.certFile = QByteArray::fromStdString(Certs::shared().clientCert);
        s.keyFile = QByteArray::fromStdString(Certs::shared().clientKey);
        bool ready = false;
        // Connected before OpenConnection, so that a signal sent during the opening isn't missed.
        auto watch = QObject::connect(&app, &CAppCore::linkReady, [&](const QByteArray&) { ready = true; });
        c = app.OpenConnection(s);
        ASSERT_NE(c, nullptr);
        // The polls below must not start before the secure link is ready, so the test waits here.
        PumpUntil([&] { return ready; });
        // The handler refers to the local flag, which ends with this block while app lives on.
        QObject::disconnect(watch);
    } else {
        c = OpenTcp(app, "plc", slave.port());
    }
    ASSERT_NE(c, nullptr);
    CKestrov64Doc doc(app);
    doc.InitNew(QStringLiteral("Kestrov1"));
    Poller poller(doc);
    for (const Poll& p : kPolls)
        ASSERT_TRUE(poller.Poll(p.function, p.address, p.quantity));
    // Each poll leaves a request and then its reply, so poll i owns frames 2i and 2i+1. Four polls
    // give eight frames; a retry or a lost reply would shift the pairs and is caught here.
    ASSERT_EQ(doc.Frames().Size(), 2 * std::size(kPolls));
    TqEndpoint local{}, remote{};
    // Asked while the link is still open; the local port is picked at connect time, so it can't be
    // written into the test.
    ASSERT_EQ(TqGetLinkEndpoints(c->handle, &local, &remote), 0);

    TempDirGuard dir;
    const QString file = dir.File(tls ? QStringLiteral("tls.pcapng") : QStringLiteral("tcp.pcapng"));
    QString failure;
    ASSERT_TRUE(TrafficPcapng::Save(file, doc.Frames(), &failure)) << failure.toStdString();
    // The slave listens on a port of its own, not 502: tell tshark which
    // port is the Modbus/TCP server's (as the read-me does).
    const QStringList packets =
        Packets(file, {QStringLiteral("-o"), QStringLiteral("mbtcp.tcp.port:%1").arg(slave.port())});
    // Must hold before the loop, which indexes the packets by frame number.
    ASSERT_EQ(packets.size(), qsizetype(2 * std::size(kPolls)));
    for (size_t i = 0; i < std::size(kPolls); ++i) {
        const Poll& p = kPolls[i];
        for (int half = 0; half < 2; ++half) {
            const QString& packet = packets[qsizetype(2 * i + half)];
            const LinkFrame& frame = doc.Frames().At(2 * i + half);
            SCOPED_TRACE(packet.left(3000).toStdString());
            // The transaction id is the first two bytes, high byte first: 0x01 0x2C is 300. The
            // casts keep a byte of 0x80 or more from becoming negative where char is signed.
            const int tid = (uint8_t(frame.bytes[0]) << 8) | uint8_t(frame.bytes[1]);
            EXPECT_EQ(Field(packet, QStringLiteral("Transaction Identifier: (\\d+)")), tid);
            // The number stands in brackets after the function's name; [^\n]* keeps the match on
            // that one line.
            EXPECT_EQ(Field(packet, QStringLiteral("Function Code: [^\\n]*\\((\\d+)\\)")), p.function);
            // Half 0 is the request, from our end to the slave; half 1 is the reply, so the ports
            // change places.
            EXPECT_EQ(Field(packet, QStringLiteral("Source Port: (\\d+)")), half ? remote.port : local.port);
            EXPECT_EQ(Field(packet, QStringLiteral("Destination Port: (\\d+)")), half ? local.port : remote.port);
            EXPECT_TRUE(packet.contains(QStringLiteral("Internet Protocol Version 4, Src: 127.0.0.1, Dst: 127.0.0.1")));
            // Sequence numbers run on: no gap, retransmission or overlap.
            EXPECT_FALSE(packet.contains(QStringLiteral("SEQ/ACK analysis\n            [Expert")));
            EXPECT_FALSE(packet.contains(QStringLiteral("previous segment not captured")));
            EXPECT_FALSE(packet.contains(QStringLiteral("Retransmission")));
            EXPECT_FALSE(packet.contains(QStringLiteral("[Checksum Status: Bad]")));
            EXPECT_FALSE(packet.contains(QStringLiteral("Cannot classify")));
            // The packet's time is the frame's.
            const auto m = QRegularExpression(QStringLiteral("Epoch Time: (\\d+)\\.(\\d{6})")).match(packet);
            ASSERT_TRUE(m.hasMatch());
            // Seconds and the first six decimals are joined into microseconds: 5.000250 becomes
            // 5000250. Today's times need 64 bits.
            EXPECT_EQ(m.captured(1).toLongLong() * 1000000 + m.captured(2).toLongLong(), frame.timeUs);
            if (half == 0) {
                EXPECT_EQ(Field(packet, QStringLiteral("Reference Number: (\\d+)")), p.address - 1);
                EXPECT_EQ(Field(packet, QStringLiteral("Word Count: (\\d+)")), p.quantity);
            } else {
                // tshark counts frames from 1. The reply of poll 2 has index 5, and its request,
                // index 4, is frame 5, which is 2 * 2 + 1.
                EXPECT_EQ(Field(packet, QStringLiteral("\\[Request Frame: (\\d+)\\]")), int(2 * i + 1));
                EXPECT_EQ(Registers(packet), PeerValues(p));
            }
        }
    }
}

// Bool() gives false and then true; the lambda turns them into the test names Tcp and Tls.
INSTANTIATE_TEST_SUITE_P(Links, PcapngMbap, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tls" : "Tcp"; });

// The slave sits on one side of a pty pair and the link on the other, so real RTU frames are
// recorded without serial hardware. The polls and expected values are those of the network test;
// ports and transaction ids don't exist here.
TEST(Pcapng, RtuFramesDecodeWithTheReadmeOption)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.log();
    PymodbusSlave slave(PymodbusSlave::Kind::Rtu, {.serialPath = pty.slaveSide()});
    ASSERT_TRUE(slave.ok()) << slave.log();
    // COM port 6 must point at the pty before OpenConnection opens it.
    TqSetComPort(6, pty.masterSide().c_str());
    CAppCore app;
    ASSERT_NE(app.OpenConnection(SerialSettings("COMM6", 6, 1, 1000)), nullptr);
    CKestrov64Doc doc(app);
    doc.InitNew(QStringLiteral("Kestrov1"));
    Poller poller(doc);
    for (const Poll& p : kPolls)
        ASSERT_TRUE(poller.Poll(p.function, p.address, p.quantity));
    ASSERT_EQ(doc.Frames().Size(), 2 * std::size(kPolls));

    TempDirGuard dir;
    const QString file = dir.File(QStringLiteral("rtu.pcapng"));
    ASSERT_TRUE(TrafficPcapng::Save(file, doc.Frames()));
    // The read-me's option, and tshark's CRC check on top.
    const QStringList packets = Packets(
        file, {QStringLiteral("-o"), kRtuOption, QStringLiteral("-o"), QStringLiteral("mbrtu.crc_verification:TRUE")});
    ASSERT_EQ(packets.size(), qsizetype(2 * std::size(kPolls)));
    for (size_t i = 0; i < std::size(kPolls); ++i) {
        const Poll& p = kPolls[i];
        for (int half = 0; half < 2; ++half) {
            const QString& packet = packets[qsizetype(2 * i + half)];
            SCOPED_TRACE(packet.left(3000).toStdString());
            EXPECT_TRUE(packet.contains(QStringLiteral("Modbus RTU")));
            EXPECT_EQ(Field(packet, QStringLiteral("Unit ID: (\\d+)")), 1);
            EXPECT_EQ(Field(packet, QStringLiteral("Function Code: [^\\n]*\\((\\d+)\\)")), p.function);
            // Passes only if the export kept the two CRC bytes at the end of each frame unchanged.
            EXPECT_TRUE(packet.contains(QStringLiteral("[CRC-16 Status: Good]")));
            if (half == 0)
                EXPECT_EQ(Field(packet, QStringLiteral("Reference Number: (\\d+)")), p.address - 1);
            else
                EXPECT_EQ(Registers(packet), PeerValues(p));
        }
    }
}

// Covers two failures: a folder that doesn't exist, and a write that breaks off over a file
// already there. Both must report the path, and the second must leave the old content alone.
TEST(Pcapng, FailureNamesThePathAndKeepsTheOldFile)
{
    TempDirGuard dir;
    FrameStore frames(8);
    LinkFrame f;
    // An RTU request to unit 1: function 3, address 0, one register, then the CRC.
    f.bytes = QByteArray::fromHex("010300000001840a");
    frames.Add(f);
    QString failure;
    const QString missing = dir.File(QStringLiteral("no/such/folder/x.pcapng"));
    EXPECT_FALSE(TrafficPcapng::Save(missing, frames, &failure));
    EXPECT_TRUE(failure.startsWith(missing)) << failure.toStdString();

    // A disk that fills up half-way: the old file stays as it was.
    const QString file = dir.File(QStringLiteral("old.pcapng"));
    {
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    // The outcome comes back as one string, either "saved" or the failure text, so the two checks
    // below tell a wrong success from a message that lacks the path.
    const std::string result = InChildWithFileLimit(40, [&] {
        QString why;
        return TrafficPcapng::Save(file, frames, &why) ? std::string("saved") : why.toStdString();
    });
    EXPECT_NE(result, "saved");
    EXPECT_NE(result.find(file.toStdString()), std::string::npos) << result;
    QFile back(file);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    // The old bytes survive only if Save doesn't truncate the target before the new content is
    // complete.
    EXPECT_EQ(back.readAll(), QByteArray("old"));
}

} // namespace
