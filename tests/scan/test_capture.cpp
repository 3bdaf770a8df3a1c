// Text capture against real slaves: the records of each mode line by line
// (pymodbus over Modbus/TCP; kvsim for a time-out), the averages in every
// multi-register format with a clock the test sets, and a capture whose disk
// fills up. No test waits for time to pass: the records' clock is injected.
#include "common/FileSizeLimit.h"
#include "link/test_connect_support.h"

#include "link/CModbusMsg.h"
#include "peers/TarquelLink.h"
#include "scan/CKestrov64Doc.h"
#include "scan/CaptureRecord.h"
#include "scan/CaptureWriter.h"
#include "scan/TextCapture.h"
#include "scan/ValueFormat.h"

#include <QFile>
#include <QRegularExpression>

#include <cstring>
#include <ctime>

using namespace kvtest;
using namespace kvpeers;

namespace {

// What the scan view does on hint 1: the poll is over, and a capture records it.
struct CapturingPoller
{
    CapturingPoller(CKestrov64Doc& d, TextCapture& c) : doc(d), capture(c)
    {
        QObject::connect(&doc, &CKestrov64Doc::updateViews, [this](int h) {
            if (h != CKestrov64Doc::HintNewData)
                return;
            outstanding = false;
            capture.Record();
        });
    }
    bool Cycle()
    {
        doc.PollStep(outstanding);
        return PumpUntil([this] { return !outstanding; });
    }
    CKestrov64Doc& doc;
    TextCapture& capture;
    bool outstanding = false;
};

// The records' clock, set by the test.
struct ManualClock
{
    ManualClock() : previous(TextCapture::SetClock([this] { return now; })) {}
    ~ManualClock() { TextCapture::SetClock(previous); }
    std::time_t now = 1709647629; // 2024-03-05 14:07:09 UTC
    TextCapture::Clock previous;
};

QByteArray Stamp(std::time_t t)
{
    QByteArray out;
    CaptureRecord::AppendTimeStamp(out, t);
    return out;
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<cannot read>");
}

QList<QByteArray> Lines(const QByteArray& text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void Define(CKestrov64Doc& doc, uint8_t function, uint16_t address, uint16_t quantity, int format)
{
    doc.Poll().EditRequest().function = function;
    doc.Poll().EditRequest().address = address;
    doc.Poll().EditRequest().quantity = quantity;
    doc.Display().SetFormat(format);
}

class CaptureOverTcp : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { slave_ = new PymodbusSlave(PymodbusSlave::Kind::Tcp); }
    static void TearDownTestSuite() { delete slave_; }
    void SetUp() override
    {
        ASSERT_TRUE(slave_->ok()) << slave_->log();
        ASSERT_NE(OpenTcp(app, "tcp", slave_->port()), nullptr);
        doc.InitNew("Kestrov1");
        doc.CaptureSetup().SetPath(QFile::encodeName(dir.File("capture.txt")));
    }
    static PymodbusSlave* slave_;
    TempDirGuard dir;
    CAppCore app;
    CKestrov64Doc doc{app};
    TextCapture capture{doc};
    CapturingPoller poller{doc, capture};
};
PymodbusSlave* CaptureOverTcp::slave_ = nullptr;

// Every reply gives a line: stamp, reference ("00001: "), then each cell
// without its brackets (" 1", " 00004"), so two blanks follow the colon.
TEST_F(CaptureOverTcp, EachScanWritesOneLinePerReply)
{
    struct Case
    {
        uint8_t function;
        QByteArray values;
    };
    const Case cases[] = {
        {1, "00001:  1 0 0 1 0 0 1 0 0 1"},
        {3, "40001:  00001 00004 00007 00010 00013 00016 00019 00022 00025 00028"},
    };
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d $"));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.function));
        Define(doc, c.function, 1, 10, DisplayFormat::Unsigned);
        doc.CaptureSetup().SetMode(CaptureRecord::EachScan);
        QString failure;
        ASSERT_TRUE(capture.Start(&failure)) << failure.toStdString();
        EXPECT_EQ(doc.CaptureSetup().On(), 1);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(poller.Cycle());
        ASSERT_TRUE(capture.Stop(&failure)) << failure.toStdString();
        EXPECT_EQ(doc.CaptureSetup().On(), 0);
        const QByteArray text = ReadFile(dir.File("capture.txt"));
        const QList<QByteArray> lines = Lines(text);
        ASSERT_EQ(lines.size(), 3) << text.toStdString();
        for (const QByteArray& line : lines) {
            EXPECT_TRUE(stamp.match(QString::fromLatin1(line.left(20))).hasMatch()) << line.toStdString();
            EXPECT_EQ(line.mid(20), c.values + "\r");
        }
    }
}

// The reference keeps the stored start address and zero-fills three digits.
TEST_F(CaptureOverTcp, ReferenceOfOtherRangesAndFormats)
{
    ManualClock clock;
    struct Case
    {
        uint8_t function;
        uint16_t address, quantity;
        int format;
        QByteArray values;
    };
    const Case cases[] = {
        {2, 7, 5, DisplayFormat::Unsigned, "10007:  0 0 0 0 1"},
        {4, 123, 2, DisplayFormat::Hex, "30123:  0358H 035FH"},
        // 295 and 298 as one signed long, most significant first; the second cell is blank.
        {3, 99, 2, DisplayFormat::LongMsrf, "40099:    19333418"},
        // The same registers byte-swapped (BADC): 0x27012A01.
        {3, 99, 2, DisplayFormat::LongBadc, "40099:   654387713"},
        // 64-bit, HGFEDCBA, from holding 99..102 (295, 298, 301, 304): 0x3001 2D01 2A01 2701.
        {3, 99, 4, DisplayFormat::Int64Dcba, "40099:   3459095471820187393"},
        // Text: 295 = 0x0127, 298 = 0x012A ('*').
        {3, 99, 2, DisplayFormat::Text, "40099:  .' .*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.toStdString());
        Define(doc, c.function, c.address, c.quantity, c.format);
        ASSERT_TRUE(capture.Start());
        ASSERT_TRUE(poller.Cycle());
        ASSERT_TRUE(capture.Stop());
        EXPECT_EQ(ReadFile(dir.File("capture.txt")), Stamp(clock.now) + c.values + "\r\n");
    }
}

// Selected scans: one record when the interval has run out, holding the values
// of the reply that arrived then; the replies between are only folded.
TEST_F(CaptureOverTcp, SelectedScansRecordOncePerInterval)
{
    ManualClock clock;
    Define(doc, 3, 1, 3, DisplayFormat::Unsigned);
    doc.CaptureSetup().SetMode(CaptureRecord::SelectedScans);
    doc.CaptureSetup().SetFrequency(300);
    const std::time_t t0 = clock.now;
    doc.Capture().SetLastRecord(QDateTime::fromSecsSinceEpoch(t0));
    ASSERT_TRUE(capture.Start());
    for (const int after : {1, 150, 299, 300, 301, 599, 600}) {
        clock.now = t0 + after;
        ASSERT_TRUE(poller.Cycle());
        if (after == 299) {
            EXPECT_EQ(doc.Capture().Samples(), 3);
        }
        if (after == 300) {
            EXPECT_EQ(doc.Capture().Samples(), 0);
        }
    }
    ASSERT_TRUE(capture.Stop());
    const QByteArray values = "40001:  00001 00004 00007\r\n";
    EXPECT_EQ(ReadFile(dir.File("capture.txt")), Stamp(t0 + 300) + values + Stamp(t0 + 600) + values);
    EXPECT_EQ(doc.Capture().LastRecord().toSecsSinceEpoch(), t0 + 600);
}

// A time-out writes its status text instead of the values.
TEST(CaptureFailures, TimeOutWritesTheResultText)
{
    ManualClock clock;
    Kvsim sim({"--tcp", "0", "--fault", "noreply next=1"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    CAppCore app;
    ASSERT_NE(OpenTcp(app, "sim", sim.port(), 300), nullptr);
    CKestrov64Doc doc(app);
    doc.InitNew("Kestrov1");
    TempDirGuard dir;
    doc.CaptureSetup().SetPath(QFile::encodeName(dir.File("t.txt")));
    Define(doc, 3, 1, 2, DisplayFormat::Unsigned);
    TextCapture capture(doc);
    CapturingPoller poller(doc, capture);
    ASSERT_TRUE(capture.Start());
    ASSERT_TRUE(poller.Cycle());
    EXPECT_EQ(doc.Poll().Request().result, 263);
    ASSERT_TRUE(poller.Cycle());
    EXPECT_EQ(doc.Poll().Request().result, 0);
    ASSERT_TRUE(capture.Stop());
    const QByteArray text = ReadFile(dir.File("t.txt"));
    const QList<QByteArray> lines = Lines(text);
    ASSERT_EQ(lines.size(), 2) << text.toStdString();
    EXPECT_EQ(lines[0], Stamp(clock.now) + "40001: ** MODBUS Message TIME-OUT **\r");
    EXPECT_TRUE(lines[1].startsWith(Stamp(clock.now) + "40001: ")) << lines[1].toStdString();
}

// The running average, against a slave whose registers the test writes
// between the polls: the record holds the mean of the replies folded since the
// last one, not the reply that triggers it, in every value format.
class AverageCapture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(slave.ok()) << slave.log();
        ASSERT_NE(OpenTcp(app, "tcp", slave.port()), nullptr);
        writer = TqLink::tcp(slave.port());
        ASSERT_TRUE(writer.waitUp()) << writer.describe();
        doc.InitNew("Kestrov1");
        doc.CaptureSetup().SetPath(QFile::encodeName(dir.File("avg.txt")));
        doc.CaptureSetup().SetMode(CaptureRecord::RunningAverage);
        doc.CaptureSetup().SetFrequency(300);
        doc.Capture().SetLastRecord(QDateTime::fromSecsSinceEpoch(clock.now));
    }
    void Write(std::vector<uint16_t> words)
    {
        const Exchange x = writer.write(1, 16, 1, static_cast<uint16_t>(words.size()), words);
        ASSERT_EQ(x.result, 0);
    }
    // Polls once per table; the last poll comes when the interval has run out.
    QByteArray Run(const std::vector<std::vector<uint16_t>>& tables)
    {
        const std::time_t t0 = clock.now;
        EXPECT_TRUE(capture.Start());
        for (size_t i = 0; i < tables.size(); ++i) {
            Write(tables[i]);
            clock.now = i + 1 == tables.size() ? t0 + 300 : t0 + 1 + static_cast<std::time_t>(i);
            EXPECT_TRUE(poller.Cycle());
            EXPECT_EQ(doc.Poll().Request().result, 0);
        }
        EXPECT_TRUE(capture.Stop());
        const QByteArray text = ReadFile(dir.File("avg.txt"));
        const QByteArray stamp = Stamp(t0 + 300);
        EXPECT_TRUE(text.startsWith(stamp)) << text.toStdString();
        clock.now = t0 + 300;
        doc.Capture().SetLastRecord(QDateTime::fromSecsSinceEpoch(clock.now));
        return text.mid(stamp.size());
    }
    static std::vector<uint16_t> FloatMsrf(std::initializer_list<float> values)
    {
        std::vector<uint16_t> words;
        for (float v : values) {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            words.push_back(uint16_t(bits >> 16));
            words.push_back(uint16_t(bits));
        }
        return words;
    }
    static std::vector<uint16_t> DoubleLsrf(std::initializer_list<double> values)
    {
        std::vector<uint16_t> words;
        for (double v : values) {
            uint64_t bits;
            std::memcpy(&bits, &v, 8);
            for (int q = 0; q < 4; ++q)
                words.push_back(uint16_t(bits >> (16 * q)));
        }
        return words;
    }

    PymodbusSlave slave{PymodbusSlave::Kind::Tcp};
    ManualClock clock;
    TqLink writer;
    TempDirGuard dir;
    CAppCore app;
    CKestrov64Doc doc{app};
    TextCapture capture{doc};
    CapturingPoller poller{doc, capture};
};

TEST_F(AverageCapture, SixteenBitValuesAndTheTriggeringReplyLeftOut)
{
    Define(doc, 3, 1, 3, DisplayFormat::Unsigned);
    EXPECT_EQ(Run({{1, 10, 65535}, {2, 20, 65535}, {4, 30, 0}, {999, 999, 999}}), "40001:  2.333 20.000 43690.000\r\n");
    // Integer registers are folded as read, unsigned.
    doc.Display().SetFormat(DisplayFormat::Integer);
    EXPECT_EQ(Run({{65535, 1, 2}, {65533, 3, 2}, {0, 0, 0}}), "40001:  65534.000 2.000 2.000\r\n");
}

TEST_F(AverageCapture, ThirtyTwoBitFormatsFillTheFirstHalf)
{
    // Two floats (MSRF) from four registers: averages first, then 0.000 for the rest.
    Define(doc, 3, 1, 4, DisplayFormat::FloatMsrf);
    EXPECT_EQ(Run({FloatMsrf({1.5f, -2.0f}), FloatMsrf({2.5f, -4.0f}), FloatMsrf({100.0f, 100.0f})}),
              "40001:  2.000 -3.000 0.000 0.000\r\n");
    // Unsigned long, LSRF, over an odd quantity: the unpaired last register gives 0.
    Define(doc, 3, 1, 5, DisplayFormat::ULongLsrf);
    EXPECT_EQ(Run({{0, 1, 5, 0, 7}, {0, 3, 7, 0, 7}, {0, 0, 0, 0, 0}}),
              "40001:  131072.000 6.000 0.000 0.000 0.000\r\n");
}

TEST_F(AverageCapture, ByteSwappedOrdersFoldTheirOwnValues)
{
    // 1.5f = 3FC00000 and -2.0f = C0000000 as DCBA; 64-bit signed -5 as BADCFEHG.
    Define(doc, 3, 1, 4, DisplayFormat::FloatDcba);
    EXPECT_EQ(Run({{0x0000, 0xC03F, 0x0000, 0x00C0}, {0x0000, 0xC03F, 0x0000, 0x00C0}, {0, 0, 0, 0}}),
              "40001:  1.500 -2.000 0.000 0.000\r\n");
    Define(doc, 3, 1, 4, DisplayFormat::Int64Badc);
    EXPECT_EQ(Run({{0xFFFF, 0xFFFF, 0xFFFF, 0xFBFF}, {0xFFFF, 0xFFFF, 0xFFFF, 0xFBFF}, {0, 0, 0, 0}}),
              "40001:  -5.000 0.000 0.000 0.000\r\n");
}

TEST_F(AverageCapture, SixtyFourBitFormatsFillTheFirstQuarter)
{
    Define(doc, 3, 1, 8, DisplayFormat::DoubleLsrf);
    EXPECT_EQ(Run({DoubleLsrf({1234.5, -1.0}), DoubleLsrf({1234.25, 3.0}), DoubleLsrf({0, 0})}),
              "40001:  1234.375 1.000 0.000 0.000 0.000 0.000 0.000 0.000\r\n");
}

// The folding arithmetic itself, in single precision, beside what doubles give.
// Text cells lose only their brackets: '<' and '>' in the registers stay.
TEST(CaptureRecordText, AngleBracketsInTheTextAreKept)
{
    CModbusMsg reply;
    reply.function = 3;
    reply.address = 1;
    reply.quantity = 2;
    reply.data[0] = 0x3C3E; // "<>"
    reply.data[1] = 0x3E00; // ">" NUL
    reply.result = 0;
    QByteArray out;
    CaptureRecord::Append(out, 0, reply, DisplayFormat::Text, false, CaptureRecord::EachScan, {});
    EXPECT_TRUE(out.endsWith("40001:  <> >.\r\n")) << out.toStdString();
    out.clear();
    CaptureRecord::Append(out, 0, reply, DisplayFormat::Hex, false, CaptureRecord::EachScan, {});
    EXPECT_TRUE(out.endsWith("40001:  3C3EH 3E00H\r\n")) << out.toStdString();
}

TEST(CaptureRecordFold, SinglePrecisionRunningMean)
{
    CModbusMsg reply;
    reply.function = 3;
    reply.address = 1;
    reply.quantity = 1;
    std::vector<float> averages(CaptureRecord::kAverages, 0.0f);
    int32_t samples = 0;
    float expected = 0.0f;
    for (uint16_t v : {10, 11, 13, 65535, 7}) {
        reply.data[0] = v;
        expected = (static_cast<float>(samples) * expected + static_cast<float>(v)) / static_cast<float>(samples + 1);
        CaptureRecord::Fold(averages, samples, reply, DisplayFormat::Unsigned, false);
        EXPECT_EQ(averages[0], expected);
    }
    EXPECT_EQ(samples, 5);
    EXPECT_EQ(averages[1], 0.0f);
}

// A full disk: the writer stops at the first failed write, keeps what reached
// the file and reports the path; the capture is off and says why.
TEST(CaptureFailures, FullDiskStopsTheCaptureKeepingWhatWasWritten)
{
    TempDirGuard dir;
    const QString path = dir.File("full.txt");
    const std::string out = InChildWithFileLimit(1000, [&] {
        CAppCore app;
        CKestrov64Doc doc(app);
        doc.CaptureSetup().SetPath(QFile::encodeName(path));
        doc.CaptureSetup().SetMode(CaptureRecord::EachScan);
        Define(doc, 3, 1, 10, DisplayFormat::Unsigned);
        doc.Poll().EditRequest().result = 0;
        TextCapture capture(doc);
        QString failure;
        QObject::connect(&capture, &TextCapture::failed, [&](const QString& f) { failure = f; });
        if (!capture.Start())
            return std::string("no start");
        // More than the writer gathers before writing, so it writes at once.
        for (int i = 0; i < 5000 && doc.CaptureSetup().On(); ++i)
            capture.Record(1709647629);
        PumpUntil([&] { return !failure.isEmpty(); });
        // Stopping the failed capture says so again.
        QString stopped;
        const bool stopOk = capture.Stop(&stopped);
        return "captureOn=" + std::to_string(doc.CaptureSetup().On()) + " open=" + std::to_string(capture.IsOpen()) +
               " failure=" + failure.toStdString() + " stop=" + std::to_string(stopOk) + " " + stopped.toStdString();
    });
    const std::string why = path.toStdString() + ": File too large";
    EXPECT_EQ(out, "captureOn=0 open=0 failure=" + why + " stop=0 " + why);
    // The file ends on the last record the disk took whole.
    const QByteArray line =
        Stamp(1709647629) + "40001:  00000 00000 00000 00000 00000 00000 00000 00000 00000 00000\r\n";
    EXPECT_EQ(ReadFile(path), line.repeated(1000 / line.size()));
}

// A capture file deleted, moved or replaced while capturing: the records
// would go where nobody finds them, so the capture stops as on a full disk,
// and the file (under its new name) keeps whole records.
TEST(CaptureFailures, FileDeletedOrMovedStopsTheCapture)
{
    enum class Act
    {
        Delete,
        Move,
        Replace
    };
    const struct
    {
        const char* name;
        Act act;
    } cases[] = {{"deleted", Act::Delete}, {"moved", Act::Move}, {"replaced", Act::Replace}};
    const QByteArray line =
        Stamp(1709647629) + "40001:  00000 00000 00000 00000 00000 00000 00000 00000 00000 00000\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDirGuard dir;
        const QString path = dir.File("capture.txt");
        const QString moved = dir.File("elsewhere.txt");
        CAppCore app;
        CKestrov64Doc doc(app);
        doc.CaptureSetup().SetPath(QFile::encodeName(path));
        doc.CaptureSetup().SetMode(CaptureRecord::EachScan);
        Define(doc, 3, 1, 10, DisplayFormat::Unsigned);
        doc.Poll().EditRequest().result = 0;
        TextCapture capture(doc);
        QString failure;
        QObject::connect(&capture, &TextCapture::failed, [&](const QString& f) { failure = f; });
        ASSERT_TRUE(capture.Start());
        capture.Record(1709647629);
        ASSERT_TRUE(PumpUntil([&] { return ReadFile(path) == line; }, 5000));
        switch (c.act) {
        case Act::Delete: ASSERT_TRUE(QFile::remove(path)); break;
        case Act::Move: ASSERT_TRUE(QFile::rename(path, moved)); break;
        case Act::Replace: {
            ASSERT_TRUE(QFile::rename(path, moved));
            QFile other(path);
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            break;
        }
        }
        capture.Record(1709647629);
        ASSERT_TRUE(PumpUntil([&] { return !failure.isEmpty(); }, 5000));
        const QString why = path + QStringLiteral(": No such file or directory");
        EXPECT_EQ(failure, why);
        EXPECT_EQ(doc.CaptureSetup().On(), 0);
        EXPECT_FALSE(capture.IsOpen());
        QString stopped;
        EXPECT_FALSE(capture.Stop(&stopped));
        EXPECT_EQ(stopped, why);
        if (c.act != Act::Delete) {
            EXPECT_EQ(ReadFile(moved), line);
        }
        if (c.act == Act::Replace) {
            EXPECT_EQ(ReadFile(path), QByteArray());
        }
    }
}

TEST(CaptureFailures, FileThatCannotBeCreatedLeavesCaptureOff)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    TempDirGuard dir;
    doc.CaptureSetup().SetPath(QFile::encodeName(dir.File("no/such/folder.txt")));
    TextCapture capture(doc);
    QString failure;
    EXPECT_FALSE(capture.Start(&failure));
    EXPECT_EQ(doc.CaptureSetup().On(), 0);
    EXPECT_EQ(failure, dir.File("no/such/folder.txt") + QStringLiteral(": No such file or directory"));
}

// What a writer gathers reaches the file within a second without a close.
TEST(CaptureWriterFlush, PendingBytesReachTheFileWithoutAClose)
{
    TempDirGuard dir;
    CaptureWriter writer;
    ASSERT_TRUE(writer.Open(dir.File("w.txt"), {}));
    ASSERT_TRUE(writer.Append(QByteArray("one\r\n")));
    EXPECT_TRUE(PumpUntil([&] { return ReadFile(dir.File("w.txt")) == "one\r\n"; }, 5000));
    ASSERT_TRUE(writer.Append(QByteArray("two\r\n")));
    EXPECT_TRUE(writer.Close());
    EXPECT_EQ(ReadFile(dir.File("w.txt")), "one\r\ntwo\r\n");
}

} // namespace
