/*
 * Round-trip and failure tests for the binary Archive and for the LogFont and ColorRef values
 * stored in the same byte formats. Store runs a writing callback against an in-memory archive and
 * hands back the bytes, which the tests compare with hand-written expectations and pass to Load
 * for reading back. SequentialDevice offers the same bytes without a known size, so that string
 * reads and truncated input are also tried where the archive can't ask how much is left. Fields
 * carry no tags, so a read callback must ask for them in the order in which they were written.
 */
#include "common/Archive.h"
#include "common/ColorRef.h"
#include "common/LogFont.h"

#include <QBuffer>
#include <QFont>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Takes ints so that values above 127 can be listed without narrowing errors; the cast keeps the
// low eight bits, so 0xFF becomes the byte FF.
QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

QByteArray Store(const std::function<void(Archive&)>& write)
{
    // Declared before the buffer, which holds a pointer to it and so must be destroyed first.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Archive archive(&buffer, Archive::Mode::Store);
    write(archive);
    // Written fields can still sit in the archive's own buffer; without the flush the returned
    // array could lack them.
    archive.flush();
    return bytes;
}

// Takes the bytes by value because QBuffer wants a pointer to a modifiable array. Exceptions from
// the callback pass through to the caller, which the EXPECT_THROW tests depend on.
void Load(QByteArray bytes, const std::function<void(Archive&)>& read)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Archive archive(&buffer, Archive::Mode::Load);
    read(archive);
}

// A pipe-like device: no size known in advance, reads as far as there is data.
class SequentialDevice : public QIODevice
{
public:
    explicit SequentialDevice(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    // Copies what is left, up to maxSize, and moves offset_ on. At the end n is 0, so the device
    // reports no bytes rather than an error, and the archive itself must notice that a field is
    // incomplete.
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min<qint64>(maxSize, bytes_.size() - offset_);
        std::memcpy(data, bytes_.constData() + offset_, static_cast<std::size_t>(n));
        offset_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 offset_ = 0;
};

TEST(Archive, IntegersAreLittleEndianAndFloatsRawBits)
{
    const QByteArray bytes = Store([](Archive& a) {
        a.writeU8(0xAB);
        a.writeI8(-1);
        a.writeU16(0x1234);
        a.writeI16(-2);
        a.writeU32(0x12345678);
        a.writeI32(-13);
        a.writeU64(0x0102030405060708ull);
        a.writeI64(-1);
        a.writeFloat(1.0f);
        a.writeDouble(1.0);
    });
    // The 42 bytes follow the writes in order, low byte first: -13 is F3 FF FF FF, 1.0f
    // (0x3F800000) is 00 00 80 3F, and 1.0 as a double ends in F0 3F.
    const QByteArray expected =
        Bytes({0xAB, 0xFF, 0x34, 0x12, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12, 0xF3, 0xFF, 0xFF, 0xFF,
               8,    7,    6,    5,    4,    3,    2,    1,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
               0xFF, 0xFF, 0x00, 0x00, 0x80, 0x3F, 0,    0,    0,    0,    0,    0,    0xF0, 0x3F});
    EXPECT_EQ(bytes.toHex(' '), expected.toHex(' '));

    Load(bytes, [](Archive& a) {
        EXPECT_EQ(a.readU8(), 0xAB);
        EXPECT_EQ(a.readI8(), -1);
        EXPECT_EQ(a.readU16(), 0x1234);
        EXPECT_EQ(a.readI16(), -2);
        EXPECT_EQ(a.readU32(), 0x12345678u);
        EXPECT_EQ(a.readI32(), -13);
        EXPECT_EQ(a.readU64(), 0x0102030405060708ull);
        EXPECT_EQ(a.readI64(), -1);
        EXPECT_EQ(a.readFloat(), 1.0f);
        EXPECT_EQ(a.readDouble(), 1.0);
        EXPECT_TRUE(a.atEnd());
    });
}

TEST(Archive, NanBitsSurviveFloatRoundTrip)
{
    // A NaN with extra payload bits. NaN compares unequal even to itself, so the test moves the
    // bits with memcpy and compares them as integers.
    const uint32_t payloadNan = 0x7FC01234;
    float in = 0;
    std::memcpy(&in, &payloadNan, sizeof in);
    const QByteArray bytes = Store([&](Archive& a) { a.writeFloat(in); });
    Load(bytes, [&](Archive& a) {
        const float out = a.readFloat();
        uint32_t bits = 0;
        std::memcpy(&bits, &out, sizeof bits);
        EXPECT_EQ(bits, payloadNan);
    });
}

struct StringCase
{
    int length;
    QByteArray prefix;
};

TEST(Archive, StringLengthPrefixAtEveryBoundary)
{
    // Up to 254 the length is one byte. From 255 to 65533 an FF is followed by 16 bits, and from
    // 65534 on FF FF FF is followed by 32 bits: 70000 is 0x11170, stored as 70 11 01 00.
    const StringCase cases[] = {
        {0, Bytes({0x00})},
        {254, Bytes({0xFE})},
        {255, Bytes({0xFF, 0xFF, 0x00})},
        {65533, Bytes({0xFF, 0xFD, 0xFF})},
        {65534, Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00})},
        {70000, Bytes({0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // The pattern i * 7 + 1 first gives a NUL at index 73 (512, low byte 0), so a reader that
        // stopped at a terminator would fail on the longer cases.
        QByteArray text(c.length, '\0');
        for (int i = 0; i < c.length; ++i)
            text[i] = static_cast<char>(i * 7 + 1); // every byte value, NULs included
        const QByteArray bytes = Store([&](Archive& a) {
            a.writeString(text);
            a.writeU8(0x5A); // the next field must start right after the text
        });
        // Prefix, text and the one marker byte: for length 255 that is 3 + 255 + 1 = 259. It is an
        // ASSERT because the slices below rely on this layout.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length + 1);
        EXPECT_EQ(bytes.left(c.prefix.size()).toHex(' '), c.prefix.toHex(' '));
        EXPECT_EQ(bytes.mid(c.prefix.size(), c.length), text);
        Load(bytes, [&](Archive& a) {
            EXPECT_EQ(a.readString(), text);
            EXPECT_EQ(a.readU8(), 0x5A);
            EXPECT_TRUE(a.atEnd());
        });
        // Reading from a device of unknown size takes the chunked path.
        SequentialDevice device(bytes);
        Archive a(&device, Archive::Mode::Load);
        EXPECT_EQ(a.readString(), text);
    }
}

TEST(Archive, QStringHelpersAreEightBit)
{
    const QString text = QStringLiteral("Zähler °C");
    const QByteArray bytes = Store([&](Archive& a) { a.writeLatin1(text); });
    // One length byte plus one byte per character; UTF-8 would need two for each of the umlaut and
    // the degree sign. Index 2 is the second character, just behind the prefix and the Z.
    EXPECT_EQ(bytes.size(), 1 + text.size());
    EXPECT_EQ(static_cast<uint8_t>(bytes[2]), 0xE4);
    Load(bytes, [&](Archive& a) { EXPECT_EQ(a.readLatin1(), text); });
}

TEST(Archive, LargeRawBlocksRoundTripAroundTheBuffer)
{
    // With the single byte written first, a block of kBufferSize - 1 ends exactly at the buffer's
    // end and one of kBufferSize runs one byte past it.
    for (const int size : {1, int(Archive::kBufferSize) - 1, int(Archive::kBufferSize), 200000}) {
        SCOPED_TRACE(size);
        QByteArray block(size, '\0');
        // A period of 251 doesn't divide a power of two, so a chunk copied twice or from a wrong
        // offset shows up as a mismatch.
        for (int i = 0; i < size; ++i)
            block[i] = static_cast<char>(i % 251);
        const QByteArray bytes = Store([&](Archive& a) {
            a.writeU8(1); // misalign the block against the buffer
            a.writeRaw(block.constData(), block.size());
            a.writeU16(0xBEEF);
        });
        ASSERT_EQ(bytes.size(), size + 3);
        Load(bytes, [&](Archive& a) {
            EXPECT_EQ(a.readU8(), 1);
            QByteArray back(size, '\0');
            a.readRaw(back.data(), back.size());
            EXPECT_EQ(back, block);
            EXPECT_EQ(a.readU16(), 0xBEEF);
        });
    }
}

// A record of every kind of field; cut anywhere it must fail with ArchiveError.
void WriteMixed(Archive& a)
{
    a.writeU8(1);
    a.writeU16(2);
    a.writeU32(3);
    a.writeU64(4);
    a.writeDouble(5.5);
    a.writeString("short");
    a.writeString(QByteArray(300, 'x'));
    const char raw[60] = {7};
    a.writeRaw(raw, sizeof raw);
    a.writeFloat(6.5f);
}

// Must ask for the same fields in the same order and sizes as WriteMixed, including the 60 raw
// bytes. The values are dropped, since the callers look only at whether reading throws.
void ReadMixed(Archive& a)
{
    a.readU8();
    a.readU16();
    a.readU32();
    a.readU64();
    a.readDouble();
    a.readString();
    a.readString();
    char raw[60];
    a.readRaw(raw, sizeof raw);
    a.readFloat();
}

TEST(Archive, TruncatedInputFailsAtEveryCutPoint)
{
    const QByteArray full = Store(WriteMixed);
    EXPECT_NO_THROW(Load(full, ReadMixed));
    // The full record is 396 bytes, so the cuts run from 0 to 395 and fall between fields as well
    // as inside numbers, length prefixes, texts and the raw block. The last cut takes one byte
    // from the final float.
    for (int cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_THROW(Load(full.left(cut), ReadMixed), ArchiveError);
        SequentialDevice device(full.left(cut));
        Archive a(&device, Archive::Mode::Load);
        EXPECT_THROW(ReadMixed(a), ArchiveError);
    }
}

TEST(Archive, StringLongerThanTheRestFailsWithoutHugeAllocation)
{
    // Claimed lengths against what follows: 5 with two bytes left, 0x1000 with one, 0xFFFFFFFF
    // with two, and 0x80000000 with none. The last two would turn negative in a signed 32-bit
    // length.
    const QByteArray lies[] = {
        Bytes({0x05, 'a', 'b'}),
        Bytes({0xFF, 0x00, 0x10, 'a'}),
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}),
        Bytes({0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80}),
    };
    for (const auto& bytes : lies) {
        SCOPED_TRACE(bytes.toHex().constData());
        EXPECT_THROW(Load(bytes, [](Archive& a) { a.readString(); }), ArchiveError);
        SequentialDevice device(bytes);
        Archive a(&device, Archive::Mode::Load);
        EXPECT_THROW(a.readString(), ArchiveError);
    }
}

TEST(Archive, DeviceFailuresAndWrongDirectionThrow)
{
    QBuffer closed;
    // Constructing an archive on a closed device succeeds; the failure comes with the first read.
    // A null device, by contrast, is refused by the constructor at the end of this test.
    Archive reader(&closed, Archive::Mode::Load);
    EXPECT_THROW(reader.readU8(), ArchiveError);

    QByteArray bytes;
    QBuffer readOnly(&bytes);
    readOnly.open(QIODevice::ReadOnly);
    Archive writer(&readOnly, Archive::Mode::Store);
    // The four bytes are only buffered here, so the read-only device isn't touched and the error
    // appears at the flush.
    writer.writeU32(1);
    EXPECT_THROW(writer.flush(), ArchiveError);
    EXPECT_THROW(writer.readU8(), ArchiveError);
    EXPECT_THROW(reader.writeU8(1), ArchiveError);
    EXPECT_THROW(Archive(nullptr, Archive::Mode::Load), ArchiveError);
}

TEST(Archive, SkipStepsOverStoredBytes)
{
    const QByteArray bytes = Store([](Archive& a) {
        a.writeRaw(QByteArray(100000, 'z').constData(), 100000);
        a.writeU8(9);
    });
    Load(bytes, [](Archive& a) {
        a.skip(100000);
        EXPECT_EQ(a.readU8(), 9);
        // The skip and the read have used up the stored bytes, so stepping one further must throw
        // instead of passing the end silently.
        EXPECT_THROW(a.skip(1), ArchiveError);
    });
}

TEST(LogFont, DisplayDefaultIsTheStoredSixtyBytes)
{
    // Five 32-bit numbers, eight single bytes and a 32-byte face make 60 bytes. The height -13
    // comes first, and the weight 400 (0x190) appears as 90 01 at offset 16.
    QByteArray expected = Bytes(
        {0xF3, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x90, 0x01, 0, 0, 0, 0, 0, 0, 1, 2, 1, 0x31});
    expected.append("Courier");
    expected.append(QByteArray(32 - 7, '\0'));
    const LogFont font = LogFont::DisplayDefault();
    EXPECT_EQ(font.ToBytes().toHex(' '), expected.toHex(' '));

    const QByteArray stored = Store([&](Archive& a) { font.Write(a); });
    EXPECT_EQ(stored, expected);
    Load(stored, [&](Archive& a) { EXPECT_EQ(LogFont::Read(a), font); });
}

TEST(LogFont, FaceNameIsBoundedAndBytesAreKept)
{
    QByteArray raw = LogFont::DisplayDefault().ToBytes();
    // The face fills bytes 28 to 59. With no NUL among them FaceName must stop at 32 characters,
    // while SetFaceName below keeps 31 of 40 so that a terminator still fits.
    for (int i = 28; i < 60; ++i)
        raw[i] = 'F'; // a face without terminator
    const LogFont full = LogFont::FromBytes(raw.constData());
    EXPECT_EQ(full.FaceName(), QByteArray(32, 'F'));
    EXPECT_EQ(full.ToBytes(), raw);

    LogFont set;
    set.SetFaceName(QByteArray(40, 'G'));
    EXPECT_EQ(set.FaceName(), QByteArray(31, 'G'));
}

TEST(LogFont, ConvertsToAndFromQFont)
{
    const QFont font = LogFont::DisplayDefault().ToQFont();
    EXPECT_EQ(font.pixelSize(), 13);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_EQ(font.styleHint(), QFont::Monospace);
    EXPECT_FALSE(font.italic());

    LogFont bold = LogFont::DisplayDefault();
    bold.lfWeight = 700;
    bold.lfItalic = 1;
    bold.lfHeight = 20; // positive heights are treated as pixel heights too
    const QFont boldFont = bold.ToQFont();
    EXPECT_EQ(boldFont.weight(), QFont::Bold);
    EXPECT_TRUE(boldFont.italic());
    EXPECT_EQ(boldFont.pixelSize(), 20);

    // A pixel size comes back as a negative height, so 13 pixels give -13, and a point size is
    // converted first: 12 * 96 / 72 = 16.
    const LogFont back = LogFont::FromQFont(font);
    EXPECT_EQ(back.lfHeight, -13);
    EXPECT_EQ(back.lfWeight, 400);
    EXPECT_EQ(back.FaceName(), QByteArray("Courier"));

    QFont points(QStringLiteral("Courier"));
    points.setPointSize(12);
    EXPECT_EQ(LogFont::FromQFont(points).lfHeight, -16); // 12 pt at 96 dpi
}

// Any stored height converts without overflow (UBSan stops the test if the
// magnitude of INT_MIN is taken in int) and stays a size a face can have.
TEST(LogFont, ExtremeStoredHeightsConvertWithinBounds)
{
    // INT32_MIN has no positive counterpart in 32 bits, so its magnitude needs a wider type before
    // the limit of 1000 is applied.
    for (auto [height, pixels] : {std::pair{INT32_MIN, 1000}, {INT32_MAX, 1000}, {-1000, 1000}, {-13, 13}, {1, 1}}) {
        LogFont font = LogFont::DisplayDefault();
        font.lfHeight = height;
        EXPECT_EQ(font.ToQFont().pixelSize(), pixels) << height;
    }
}

TEST(ColorRef, StoredOrderIsBlueGreenRed)
{
    // Red sits in the low byte and blue in the third, the reverse of the usual RRGGBB notation:
    // QColor(1, 2, 3) becomes 0x030201.
    EXPECT_EQ(ColorRef(0x0000FF).ToQColor(), QColor(255, 0, 0));
    EXPECT_EQ(ColorRef(0xC0C0C0).ToQColor(), QColor(192, 192, 192));
    EXPECT_EQ(ColorRef::FromQColor(QColor(1, 2, 3)).value, 0x030201u);
    EXPECT_EQ(ColorRef::FromRgb(0x12, 0x34, 0x56).value, 0x563412u);
    EXPECT_EQ(ColorRef::FromQColor(QColor(Qt::blue)).value, 0xFF0000u);
}

} // namespace
