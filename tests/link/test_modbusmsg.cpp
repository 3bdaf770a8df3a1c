/*
 * Checks the request record: its defaults, its optional raw frame buffer, its two ways of copying,
 * and the bytes it stores for each file version. The helpers run the same SerializeRequest in both
 * directions: StoreRequest writes a record to a byte array and LoadRequest reads one back,
 * insisting that nothing is left over. Sample and RawFrame build records with recognisable
 * contents, so a word that was lost, shared or copied too far shows up as a wrong value.
 */
#include "common/Archive.h"
#include "link/CModbusMsg.h"
#include "scan/RequestKind.h"

#include <QBuffer>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

namespace {

// Writes msg through an Archive into memory. The optional sentinel follows the record directly, so
// a loader that reads too much or too little finds a wrong value there. The flush has to come
// before the return, because the archive is still alive when bytes is handed back.
QByteArray StoreRequest(CModbusMsg& msg, int version, bool sentinel = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Archive archive(&buffer, Archive::Mode::Store);
    msg.SerializeRequest(archive, version);
    if (sentinel)
        archive.writeU32(0xCAFEF00D);
    archive.flush();
    return bytes;
}

// Loads into msg; returns the sentinel after the record when asked for one.
uint32_t LoadRequest(QByteArray bytes, CModbusMsg& msg, int version, bool sentinel = false)
{
    // QBuffer needs a byte array it may modify, which is why bytes is taken by value and the
    // caller's copy stays as it was.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Archive archive(&buffer, Archive::Mode::Load);
    msg.SerializeRequest(archive, version);
    const uint32_t after = sentinel ? archive.readU32() : 0;
    // Leftover bytes mean that the store and load branches disagree about the record's size, even
    // if the fields themselves look right.
    EXPECT_TRUE(archive.atEnd());
    return after;
}

// Fills all data words with i * 3 + 1, so none of them is zero: word 0 is 1, word 9 is 28 and word
// 3999 is 11998. A zero after loading therefore means that the word was not stored.
CModbusMsg Sample(uint16_t quantity)
{
    CModbusMsg msg;
    msg.node = 17;
    msg.function = 3;
    msg.address = 40001 % 65536;
    msg.quantity = quantity;
    for (int i = 0; i < CModbusMsg::kDataWords; ++i)
        msg.data[static_cast<std::size_t>(i)] = static_cast<uint16_t>(i * 3 + 1);
    msg.connectionName = "Plant TCP";
    return msg;
}

TEST(CModbusMsg, FreshRecordDefaults)
{
    const CModbusMsg msg;
    EXPECT_TRUE(msg.connectionName.isEmpty());
    EXPECT_EQ(msg.ownerId, 0);
    EXPECT_EQ(msg.kind, RequestKind::ScanPoll);
    EXPECT_EQ(msg.result, 270);
    EXPECT_EQ(msg.node, 1);
    EXPECT_EQ(msg.function, 1);
    EXPECT_EQ(msg.address, 1);
    EXPECT_EQ(msg.quantity, 100);
    EXPECT_TRUE(std::all_of(msg.data.begin(), msg.data.end(), [](uint16_t w) { return w == 0; }));
    EXPECT_EQ(msg.isTransparent, 0);
    EXPECT_FALSE(msg.HasRawBuffer());
    EXPECT_EQ(msg.txBuffer(), nullptr);
    EXPECT_EQ(msg.rxBuffer(), nullptr);
    EXPECT_EQ(msg.rxLength, 0);
    EXPECT_EQ(msg.txLength, 0);
    EXPECT_EQ(msg.rxCapacity, 0);
}

TEST(CModbusMsg, RawBufferHalvesAndZeroFill)
{
    CModbusMsg msg;
    auto& raw = msg.EnsureRawBuffer();
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(msg.txBuffer(), raw.data());
    // Both halves lie in one allocation, with the reply half starting 540 bytes in. Releasing the
    // buffer ends both pointers together, so raw is not used after ReleaseRawBuffer.
    EXPECT_EQ(msg.rxBuffer(), raw.data() + 540);
    msg.txBuffer()[0] = 0x11;
    EXPECT_EQ(&msg.EnsureRawBuffer(), &raw) << "a second call keeps the buffer";
    EXPECT_EQ(raw[0], 0x11);
    msg.ReleaseRawBuffer();
    EXPECT_FALSE(msg.HasRawBuffer());
}

// Gives the fields that CopyFrom must carry over values that differ from a fresh record's.
CModbusMsg RawFrame()
{
    CModbusMsg msg = Sample(10);
    msg.ownerId = 42;
    msg.kind = RequestKind::ScriptStep;
    msg.result = 263;
    msg.isTransparent = 1;
    auto& raw = msg.EnsureRawBuffer();
    // The byte counter wraps at 256, so byte 255 is 255, byte 256 is 0 again, and the reply half
    // begins with 540 - 512 = 28.
    std::iota(raw.begin(), raw.end(), uint8_t{0});
    msg.txLength = 8;
    msg.rxLength = 7;
    msg.rxCapacity = 540;
    return msg;
}

TEST(CModbusMsg, CopyFromRawOntoPlainGivesTargetItsOwnBuffer)
{
    const CModbusMsg source = RawFrame();
    CModbusMsg target;
    // Index 2000 is the first word past the copied range. The source holds 2000 * 3 + 1 = 6001
    // there, so a copy that is one word too long would replace the marker.
    target.data[2000] = 0x7777;
    EXPECT_TRUE(target.CopyFrom(source));
    EXPECT_EQ(target.ownerId, 42);
    EXPECT_EQ(target.kind, RequestKind::ScriptStep);
    EXPECT_EQ(target.connectionName, source.connectionName);
    EXPECT_EQ(target.result, 263);
    EXPECT_EQ(target.node, 17);
    EXPECT_EQ(target.function, 3);
    EXPECT_EQ(target.address, source.address);
    EXPECT_EQ(target.quantity, 10);
    EXPECT_TRUE(std::equal(source.data.begin(), source.data.begin() + 2000, target.data.begin()));
    EXPECT_EQ(target.data[2000], 0x7777) << "only the words one exchange uses are copied";
    ASSERT_TRUE(target.HasRawBuffer());
    EXPECT_NE(target.txBuffer(), source.txBuffer());
    // The pointers differ but the contents match, which together prove a deep copy.
    EXPECT_EQ(*target.rawBuffer, *source.rawBuffer);
    EXPECT_EQ(target.isTransparent, 1);
    EXPECT_EQ(target.txLength, 8);
    EXPECT_EQ(target.rxLength, 7);
    EXPECT_EQ(target.rxCapacity, 540);
}

TEST(CModbusMsg, CopyFromPlainOntoRawReleasesTargetBuffer)
{
    CModbusMsg target = RawFrame();
    const CModbusMsg plain = Sample(5);
    EXPECT_TRUE(target.CopyFrom(plain));
    EXPECT_FALSE(target.HasRawBuffer());
    EXPECT_EQ(target.quantity, 5);
    // Without a buffer on the source the raw-frame fields are not part of the copy.
    EXPECT_EQ(target.isTransparent, 1);
    EXPECT_EQ(target.txLength, 8);
}

// Unlike CopyFrom, which stops after 2000 words, construction has to carry the whole data array.
TEST(CModbusMsg, CopyConstructionIsDeep)
{
    const CModbusMsg source = RawFrame();
    CModbusMsg copy(source);
    ASSERT_TRUE(copy.HasRawBuffer());
    EXPECT_NE(copy.txBuffer(), source.txBuffer());
    // Byte 0 of the source is 0, so a shared buffer would let this 0xEE show through on the other
    // side.
    copy.txBuffer()[0] = 0xEE;
    EXPECT_EQ(source.txBuffer()[0], 0);
    EXPECT_EQ(copy.data, source.data);
    CModbusMsg assigned;
    assigned = source;
    EXPECT_EQ(*assigned.rawBuffer, *source.rawBuffer);
}

// Stores and reloads one record per version. The fixed part takes 6 bytes, version 8 adds the
// words (10 * 2 = 20 bytes) and version 10 adds the name (1 + 9 = 10 bytes), giving 36 in all.
// Fields a version lacks must keep the defaults of a fresh record.
TEST(CModbusMsg, StoredSizeByVersion)
{
    struct Case
    {
        int version;
        int size;
    };
    // quantity 10, name "Plant TCP" (9 bytes, one length byte)
    const Case cases[] = {{1, 6}, {7, 6}, {8, 6 + 20}, {9, 6 + 20}, {10, 6 + 20 + 10}, {11, 6 + 20 + 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        CModbusMsg msg = Sample(10);
        const QByteArray bytes = StoreRequest(msg, c.version);
        EXPECT_EQ(bytes.size(), c.size);

        CModbusMsg back;
        LoadRequest(bytes, back, c.version);
        EXPECT_EQ(back.node, 17);
        EXPECT_EQ(back.function, 3);
        EXPECT_EQ(back.address, msg.address);
        EXPECT_EQ(back.quantity, 10);
        const bool hasData = c.version >= 8;
        EXPECT_EQ(back.data[9], hasData ? msg.data[9] : 0);
        EXPECT_EQ(back.data[10], 0) << "words beyond the quantity are not stored";
        EXPECT_EQ(back.connectionName, c.version >= 10 ? msg.connectionName : QByteArray());
    }
}

TEST(CModbusMsg, StoredBytesOfVersion10)
{
    CModbusMsg msg;
    msg.node = 0x11;
    msg.function = 4;
    msg.address = 0x1234;
    msg.quantity = 2;
    msg.data[0] = 0xABCD;
    msg.data[1] = 0x0102;
    msg.connectionName = "C1";
    // Node and function take one byte each, then come the 16-bit values with the low byte first:
    // address 0x1234 is 34 12, quantity 2 is 02 00 and word 0xABCD is cd ab. The name follows as
    // its length 02 and the characters 43 31.
    EXPECT_EQ(StoreRequest(msg, 10).toHex(' '), QByteArray("11 04 34 12 02 00 cd ab 02 01 02 43 31"));
}

TEST(CModbusMsg, QuantityAboveDataIsReadSafelyAndKeepsTheFileAligned)
{
    for (const uint16_t quantity : {uint16_t(4000), uint16_t(4001), uint16_t(65535)}) {
        SCOPED_TRACE(quantity);
        CModbusMsg msg = Sample(quantity);
        const QByteArray bytes = StoreRequest(msg, 10, true);
        // For quantity 4001 this is 6 + 8002 + 10 + 4 = 8022 bytes: the stored word count follows
        // the quantity, not the size of data.
        EXPECT_EQ(bytes.size(), 6 + 2 * quantity + 10 + 4);
        if (quantity > 4000) { // words beyond data are written as zeros
            EXPECT_EQ(bytes.mid(6 + 2 * 4000, 2 * (quantity - 4000)), QByteArray(2 * (quantity - 4000), '\0'));
        }

        CModbusMsg back;
        EXPECT_EQ(LoadRequest(bytes, back, 10, true), 0xCAFEF00Du);
        EXPECT_EQ(back.quantity, quantity);
        // The loader has to consume the words beyond data without keeping them, or the name and
        // the sentinel would be read from the wrong place.
        EXPECT_EQ(back.data, msg.data);
        EXPECT_EQ(back.connectionName, msg.connectionName);
    }
}

// The full record is 6 + 6 + 10 = 22 bytes, so the cuts run from 0 to 21 and fall inside every
// field as well as between them.
TEST(CModbusMsg, TruncatedRecordFailsAtEveryCutPoint)
{
    CModbusMsg msg = Sample(3);
    const QByteArray bytes = StoreRequest(msg, 10);
    for (int cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        QByteArray part = bytes.left(cut);
        QBuffer buffer(&part);
        buffer.open(QIODevice::ReadOnly);
        Archive archive(&buffer, Archive::Mode::Load);
        CModbusMsg back;
        EXPECT_THROW(back.SerializeRequest(archive, 10), ArchiveError);
    }
    // A huge stored quantity with too few words fails instead of reading garbage.
    CModbusMsg lying;
    // Stored as version 7 this yields just the 6-byte head. The 100 bytes appended supply 50
    // words, while loading as version 8 asks for 60000.
    lying.quantity = 60000;
    QByteArray head = StoreRequest(lying, 7);
    head.append(QByteArray(100, '\0'));
    QBuffer buffer(&head);
    buffer.open(QIODevice::ReadOnly);
    Archive archive(&buffer, Archive::Mode::Load);
    CModbusMsg back;
    EXPECT_THROW(back.SerializeRequest(archive, 8), ArchiveError);
}

// Index 3999 is the last valid one. Indices on either side of the array read as 0.
TEST(CModbusMsg, WordAtIsBounded)
{
    CModbusMsg msg;
    msg.data[3999] = 5;
    EXPECT_EQ(msg.WordAt(3999), 5);
    EXPECT_EQ(msg.WordAt(4000), 0);
    EXPECT_EQ(msg.WordAt(-1), 0);
}

} // namespace
