// Force Coils / Preset Regs logic: editor choice, pre-filling from the poll,
// float and double values in both orders, row validation, and the pattern
// files byte for byte.
#include "common/FileSizeLimit.h"
#include "link/CModbusMsg.h"
#include "peers/PeerFixture.h"
#include "scan/ValueFormat.h"
#include "writes/BlockWrite.h"
#include "writes/PatternFile.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {
using namespace BlockWrite;
namespace F = DisplayFormat;

TEST(BlockWrite, EditorChoice)
{
    struct Case
    {
        int format;
        bool wide;
        uint32_t start;
        int count;
        Editor editor;
        // Compared only for the register editor; rows with Editor::Floats carry Unsigned as a
        // filler.
        RowMode mode;
        int perValue;
        bool longWrite;
        // Whole values that fit in count, but at least one: 5 registers of floats give 5 / 2 = 2,
        // 128 of doubles give 128 / 4 = 32, and a single register of floats still gives 1.
        int values;
    };
    // In the rows without wide the format chooses the editor; with wide the start does, and the
    // format only picks the row mode. Binary shows as hex in the first group but as unsigned in
    // the 32-bit range from 5000.
    const Case cases[] = {
        {F::Unsigned, false, 1, 10, Editor::Registers, RowMode::Unsigned, 1, false, 10},
        {F::Binary, false, 1, 10, Editor::Registers, RowMode::Hex, 1, false, 10},
        {F::Hex, false, 1, 10, Editor::Registers, RowMode::Hex, 1, false, 10},
        {F::Integer, false, 1, 10, Editor::Registers, RowMode::Signed, 1, false, 10},
        {F::LongMsrf, false, 1, 10, Editor::Registers, RowMode::Unsigned, 1, false, 10},
        {F::FloatMsrf, false, 1, 5, Editor::Floats, RowMode::Unsigned, 2, false, 2},
        {F::FloatLsrf, false, 1, 1, Editor::Floats, RowMode::Unsigned, 2, false, 1},
        {F::DoubleLsrf, false, 1, 4, Editor::Floats, RowMode::Unsigned, 4, false, 1},
        {F::DoubleMsrf, false, 1, 128, Editor::Floats, RowMode::Unsigned, 4, false, 32},
        // DANIEL/ENRON/OMNI: by the start typed, bounds 5000 and 7000.
        {F::FloatMsrf, true, 4999, 4, Editor::Registers, RowMode::Unsigned, 1, false, 4},
        {F::Integer, true, 4999, 4, Editor::Registers, RowMode::Signed, 1, false, 4},
        {F::Unsigned, true, 5000, 4, Editor::Registers, RowMode::Unsigned, 1, true, 4},
        {F::Hex, true, 6999, 4, Editor::Registers, RowMode::Hex, 1, true, 4},
        {F::Binary, true, 6999, 4, Editor::Registers, RowMode::Unsigned, 1, true, 4},
        {F::Unsigned, true, 7000, 4, Editor::Floats, RowMode::Unsigned, 1, true, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.wide << " " << c.start << " " << c.count);
        const Choice choice = ChooseRegisterEditor(c.format, c.wide, c.start, c.count);
        EXPECT_EQ(choice.editor, c.editor);
        if (c.editor == Editor::Registers) {
            EXPECT_EQ(choice.mode, c.mode);
        }
        EXPECT_EQ(choice.registersPerValue, c.perValue);
        EXPECT_EQ(choice.longWrite, c.longWrite);
        EXPECT_EQ(choice.values, c.values);
    }
}

TEST(BlockWrite, PrefillTakesPolledPointsOfTheSameKindInRange)
{
    CModbusMsg scan;
    scan.function = 1; // 20 coils from 35
    scan.address = 35;
    scan.quantity = 20;
    for (int i = 0; i < 20; ++i)
        scan.data[static_cast<size_t>(i)] = static_cast<uint16_t>(i % 2);
    // Start 40, 10 points: entries 0..9 are coils 40..49 (offsets 5..14).
    std::vector<uint32_t> e = Prefill(scan, true, 40, 10, false);
    for (int j = 0; j < 10; ++j)
        EXPECT_EQ(e[static_cast<size_t>(j)], static_cast<uint32_t>((j + 5) % 2)) << j;
    // Past the range, including the point right after the last: 0.
    e = Prefill(scan, true, 50, 8, false);
    // Coils 50 to 54 are offsets 15 to 19, hence 1 0 1 0 1; coil 55 would be offset 20, one past
    // the quantity.
    EXPECT_EQ(e, (std::vector<uint32_t>{1, 0, 1, 0, 1, 0, 0, 0}));
    // Registers from a coil document: nothing polled of that kind.
    EXPECT_EQ(Prefill(scan, false, 40, 3, false), (std::vector<uint32_t>{0, 0, 0}));
    scan.function = 4; // input registers count as registers
    // Start 36 is offset 1 from 35; words 1 and 2 still hold 1 and 0 from the coil pattern.
    EXPECT_EQ(Prefill(scan, false, 36, 2, false), (std::vector<uint32_t>{1, 0}));
    // 32-bit elements: words 2i (low) and 2i+1 (high).
    scan.address = 5001;
    scan.data[2] = 0x5678;
    scan.data[3] = 0x1234;
    // Start 5002 is element 1, held in words 2 and 3: 0x1234 moved up by 16 bits, plus 0x5678.
    EXPECT_EQ(Prefill(scan, false, 5002, 1, true), (std::vector<uint32_t>{0x12345678}));
}

TEST(BlockWrite, FloatValuesInBothOrdersAndDoublesInSinglePrecision)
{
    // Float, msrf, 5 registers: two values, the fifth register keeps its value.
    Choice c = ChooseRegisterEditor(F::FloatMsrf, false, 100, 5);
    std::vector<uint32_t> regs{0x3F80, 0, 0x4000, 0, 77};
    // The high word comes first: 0x3F80 and 0 make 0x3F800000, the bits of 1.0f. The 77 has no
    // second half, so it takes part in no value.
    EXPECT_EQ(AssembleFloats(regs, c), (std::vector<float>{1.0f, 2.0f}));
    SplitFloats({-1.0f, 0.5f}, c, regs);
    // SplitFloats works in place and touches only the four registers of the two values, so 77 goes
    // out with the request as it was.
    EXPECT_EQ(regs, (std::vector<uint32_t>{0xBF80, 0, 0x3F00, 0, 77}));
    EXPECT_EQ(RequestWords(c, regs, 5), (std::vector<uint16_t>{0xBF80, 0, 0x3F00, 0, 77}));
    // Float lsrf.
    c = ChooseRegisterEditor(F::FloatLsrf, false, 1, 2);
    regs = {0, 0x3F80};
    EXPECT_EQ(AssembleFloats(regs, c), std::vector<float>{1.0f});
    // Count 1: the single value spans two registers, only the first is written.
    c = ChooseRegisterEditor(F::FloatMsrf, false, 1, 1);
    regs = {0};
    // regs has one entry for a value of two words: 1.0f is 0x3F80 then 0, and the count of 1 keeps
    // the second word out of the request.
    SplitFloats({1.0f}, c, regs);
    EXPECT_EQ(RequestWords(c, regs, 1), std::vector<uint16_t>{0x3F80});
    // Double lsrf, 4 registers: one value held in single precision, widened back.
    c = ChooseRegisterEditor(F::DoubleLsrf, false, 1, 4);
    regs = {0, 0, 0, 0x3FF0};
    // 1.0 as a double is 0x3FF0000000000000, and lsrf puts its top word last.
    EXPECT_EQ(AssembleFloats(regs, c), std::vector<float>{1.0f});
    SplitFloats({0.1f}, c, regs);
    // 0.1f widened is 0x3FB99999A0000000, sent here from the lowest word up. The double nearest to
    // 0.1 would start with 0x999A instead, so this holds only while the value passes through
    // single precision.
    EXPECT_EQ(RequestWords(c, regs, 4), (std::vector<uint16_t>{0x0000, 0xA000, 0x9999, 0x3FB9}));
    // DANIEL float area: one 32-bit float per point, two words each, low first.
    c = ChooseRegisterEditor(F::Unsigned, true, 7001, 2);
    regs = {0, 0};
    SplitFloats({1.0f, 2.0f}, c, regs);
    EXPECT_EQ(RequestWords(c, regs, 2), (std::vector<uint16_t>{0, 0x3F80, 0, 0x4000}));
    // DANIEL 32-bit integers under the 16-bit editor: zeros above.
    c = ChooseRegisterEditor(F::Unsigned, true, 5001, 2);
    // The 16-bit editor keeps the low half, 0x5678; the upper half, 0x1234, is replaced by zero.
    EXPECT_EQ(RequestWords(c, {0x12345678, 7}, 2), (std::vector<uint16_t>{0x5678, 0, 7, 0}));
}

TEST(BlockWrite, FloatEditorInTheByteSwappedOrders)
{
    // 1.0f = 0x3F800000 and 0.1 = 0x3FB999999999999A, bytes laid by hand.
    struct Case
    {
        int format;
        std::vector<uint32_t> one; // 1.0 in the order
        std::vector<uint16_t> tenth;
    };
    const Case cases[] = {
        {F::FloatBadc, {0x803F, 0x0000}, {0xCC3D, 0xCDCC}}, // 0.1f = 0x3DCCCCCD
        {F::FloatDcba, {0x0000, 0x803F}, {0xCDCC, 0xCC3D}},
        {F::DoubleBadc, {0xF03F, 0, 0, 0}, {0xB93F, 0x9999, 0x00A0, 0x0000}}, // 0.1f widened: 0x3FB99999A0000000
        {F::DoubleDcba, {0, 0, 0, 0xF03F}, {0x0000, 0x00A0, 0x9999, 0xB93F}},
    };
    for (const Case& c : cases) {
        const Choice choice = ChooseRegisterEditor(c.format, false, 1, static_cast<int>(c.one.size()));
        ASSERT_EQ(choice.editor, Editor::Floats) << c.format;
        EXPECT_EQ(AssembleFloats(c.one, choice), std::vector<float>{1.0f}) << c.format;
        std::vector<uint32_t> regs(c.one.size(), 0);
        SplitFloats({0.1f}, choice, regs);
        EXPECT_EQ(RequestWords(choice, regs, static_cast<int>(regs.size())), c.tenth) << c.format;
    }
    // Integers and text keep the 16-bit editor.
    for (int f : {F::LongBadc, F::Int64Dcba, F::UInt64Abcd, F::Text})
        EXPECT_EQ(ChooseRegisterEditor(f, false, 1, 4).editor, Editor::Registers) << f;
}

TEST(BlockWrite, RowsShowAndReadPerMode)
{
    EXPECT_EQ(RowText(RowMode::Hex, 0xab), QStringLiteral("00AB"));
    EXPECT_EQ(RowText(RowMode::Signed, 0xFFFF), QStringLiteral("   -1"));
    EXPECT_EQ(RowText(RowMode::Unsigned, 12), QStringLiteral("00012"));
    EXPECT_EQ(FloatText(1.005f), QStringLiteral("1.00"));
    // Past the float range a value would be written as an infinity: refused, the row keeps its value.
    for (const char* text : {"1e39", "-3.5e38", "1e308"}) {
        float v = 7;
        EXPECT_FALSE(ReadFloat(QString::fromLatin1(text), v)) << text;
        EXPECT_EQ(v, 7.0f) << text;
    }
    float big = 0;
    EXPECT_TRUE(ReadFloat(QStringLiteral("3.4e38"), big));
    EXPECT_FLOAT_EQ(big, 3.4e38f);
    EXPECT_EQ(Number4(40), QStringLiteral("0040"));
    struct Case
    {
        RowMode mode;
        const char* text;
        bool ok;
        uint16_t value;
    };
    const Case cases[] = {
        {RowMode::Signed, "-32767", true, 0x8001},  {RowMode::Signed, "-32768", false, 0},
        {RowMode::Signed, "32767", true, 0x7FFF},   {RowMode::Signed, "abc", false, 0},
        {RowMode::Unsigned, "65535", true, 0xFFFF}, {RowMode::Unsigned, "65536", false, 0},
        {RowMode::Unsigned, "-1", false, 0},        {RowMode::Unsigned, " 00012 ", true, 12},
        {RowMode::Hex, "12345", true, 0x2345},      {RowMode::Hex, "12G4", false, 0},
    };
    for (const Case& c : cases) {
        uint16_t v = 0;
        EXPECT_EQ(ReadRow(c.mode, QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    EXPECT_EQ(RowMessage(RowMode::Signed), QStringLiteral("Please Enter a Value between -32767 and 32767"));
    EXPECT_EQ(RowMessage(RowMode::Unsigned), QStringLiteral("Please Enter a Value between 0000 and 65535"));
    EXPECT_EQ(RowCaption(RowMode::Unsigned), QStringLiteral("Invalid Character"));
    EXPECT_EQ(RowCaption(RowMode::Hex), QStringLiteral("Invalid HEX Character"));
}

// A file that cannot be opened gives an empty array, just as an empty file does, so callers have
// to check the size or content.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PatternFile, BytesLoadsAndFailures)
{
    kvpeers::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    const QString words = folder + "/w.pat";
    const QString floats = folder + "/f.pat";
    PatternFile::Words w{};
    // Only the first and last of the 60 values are set, so that the layout check can tell both
    // ends of the data from the zeros between.
    w[0] = 0x1234;
    w[59] = 0xBEEF;
    PatternFile::Floats fl{};
    fl[0] = 1.0f;
    fl[59] = -2.5f;
    ASSERT_TRUE(PatternFile::Save(words, w));
    ASSERT_TRUE(PatternFile::Save(floats, fl));

    struct Layout
    {
        QString path;
        // Length byte, magic and 60 values, little-endian: 1 + 12 + 60 * 2 = 133 for words, 1 + 14
        // + 60 * 4 = 255 for floats.
        int size;
        QByteArray head; // length byte and magic, then the first value
        QByteArray lastValue;
    };
    const Layout layouts[] = {
        {words, 133, QByteArray::fromHex("0c") + "Kestrov 1.01" + QByteArray::fromHex("3412"),
         QByteArray::fromHex("efbe")},
        {floats, 255, QByteArray::fromHex("0e") + "Kestrov 1.01FP" + QByteArray::fromHex("0000803f"),
         QByteArray::fromHex("000020c0")},
    };
    for (const Layout& l : layouts) {
        const QByteArray b = Bytes(l.path);
        EXPECT_EQ(b.size(), l.size);
        EXPECT_EQ(b.left(l.head.size()).toHex(), l.head.toHex());
        EXPECT_EQ(b.right(l.lastValue.size()).toHex(), l.lastValue.toHex());
        // Everything between the first and the last value is zero.
        EXPECT_EQ(b.mid(l.head.size(), b.size() - l.head.size() - l.lastValue.size()),
                  QByteArray(b.size() - l.head.size() - l.lastValue.size(), '\0'));
    }

    PatternFile::Words wr{};
    PatternFile::Floats fr{};
    EXPECT_EQ(PatternFile::Load(words, wr), PatternFile::Outcome::Ok);
    EXPECT_EQ(wr, w);
    EXPECT_EQ(PatternFile::Load(floats, fr), PatternFile::Outcome::Ok);
    EXPECT_EQ(fr, fl);
    // The wrong kind and a missing file: nothing changes.
    PatternFile::Words untouched{};
    // Neither file holds a 7, so an entry that a load has written would show.
    untouched.fill(7);
    PatternFile::Words probe = untouched;
    EXPECT_EQ(PatternFile::Load(floats, probe), PatternFile::Outcome::ReadError);
    EXPECT_EQ(PatternFile::Load(folder + "/none.pat", probe), PatternFile::Outcome::ReadError);
    EXPECT_EQ(probe, untouched);
    PatternFile::Floats fprobe{};
    EXPECT_EQ(PatternFile::Load(words, fprobe), PatternFile::Outcome::ReadError);

    // Truncated after 2.5 values: the archive error, the first two values read.
    const QString cut = folder + "/cut.pat";
    {
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 13 bytes of header, then 5 of data: two whole words and half of the third.
        f.write(Bytes(words).left(13 + 5));
    }
    probe = untouched;
    EXPECT_EQ(PatternFile::Load(cut, probe), PatternFile::Outcome::ArchiveError);
    EXPECT_EQ(probe[0], 0x1234);
    // This 0 was read from the file over the 7; the half word after it is not stored, so the third
    // entry keeps its 7.
    EXPECT_EQ(probe[1], 0);
    EXPECT_EQ(probe[2], 7);

    // A save that cannot be made keeps the old file and says why.
    const QByteArray before = Bytes(words);
    QString failure;
    EXPECT_FALSE(PatternFile::Save(folder + "/gone/x.pat", w, &failure));
    EXPECT_TRUE(failure.startsWith(folder + "/gone/x.pat: ")) << failure.toStdString();
    // A words file takes 133 bytes, over the limit of 100, so the save cannot complete. The lambda
    // only returns text; the checks on it and on the file follow outside.
    const std::string full = kvtest::InChildWithFileLimit(100, [&] {
        QString why;
        PatternFile::Words other{};
        // Other content than the file has, so that any part of it written over the old file would
        // show in the comparison.
        other.fill(1);
        return std::string(PatternFile::Save(words, other, &why) ? "saved" : "failed");
    });
    EXPECT_EQ(full, "failed");
    EXPECT_EQ(Bytes(words), before);
    // Hidden files are listed too, so a leftover temporary file would fail this. entryList sorts
    // by name by default, hence the order given.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), (QStringList{"cut.pat", "f.pat", "w.pat"}));
}
} // namespace
