/*
 * Moves typed values between memory and a QIODevice through one buffer, in the direction fixed at
 * construction. Writers turn a value into little-endian bytes and hand them to put(); readers get
 * theirs from take(), which refills the buffer from the device. Both directions share filled_, so
 * its meaning depends on the mode. Nothing in the stream names a field or its type, so a reader
 * must ask for the same types in the order they were written.
 */
#include "common/Archive.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint8_t kLongLengthMark = 0xFF;
constexpr uint16_t kVeryLongLengthMark = 0xFFFF;
// Length 255 needs the u16 form because its byte value is the mark. Length 65533 is the last one
// stored as u16; 65534 and up take the u32 form.
constexpr uint32_t kShortLengthLimit = 0xFF;    // lengths below fit in one byte
constexpr uint32_t kMediumLengthLimit = 0xFFFE; // lengths below fit in a u16

std::string DeviceMessage(const char* what, const QIODevice* device)
{
    std::string message = what;
    const QString detail = device ? device->errorString() : QString();
    if (!detail.isEmpty())
        message += ": " + detail.toStdString();
    return message;
}

} // namespace

Archive::Archive(QIODevice* device, Mode mode) : device_(device), mode_(mode)
{
    if (!device_)
        throw ArchiveError("archive has no device");
    buffer_.resize(static_cast<qsizetype>(kBufferSize));
}

Archive::~Archive()
{
    // When loading, filled_ counts bytes that came from the device, and flushing would write them
    // back.
    if (isStoring()) {
        try {
            flushBuffer();
        } catch (const ArchiveError&) {
            // Destructors must not throw; callers who care call flush() first.
        }
    }
}

void Archive::requireMode(Mode wanted, const char* operation) const
{
    if (mode_ != wanted)
        throw ArchiveError(std::string(operation) + " on an archive opened for the other direction");
}

// ---- storing -------------------------------------------------------------

void Archive::flushBuffer()
{
    std::size_t done = 0;
    while (done < filled_) {
        const qint64 written = device_->write(buffer_.constData() + done, static_cast<qint64>(filled_ - done));
        if (written <= 0) {
            // Dropping the pending bytes keeps the destructor from sending them a second time
            // after this throw.
            filled_ = 0;
            throw ArchiveError(DeviceMessage("write failed", device_));
        }
        done += static_cast<std::size_t>(written);
    }
    filled_ = 0;
}

void Archive::flush()
{
    requireMode(Mode::Store, "flush");
    flushBuffer();
}

void Archive::put(const void* data, std::size_t size)
{
    requireMode(Mode::Store, "write");
    // Pending bytes must go out first to keep the order. With 65530 pending, an 8-byte value makes
    // 65538, over the 65536 limit, so it starts a fresh buffer. A block of kBufferSize or more
    // meets an empty buffer below, as even one pending byte forces this flush.
    if (filled_ + size > kBufferSize)
        flushBuffer();
    if (size >= kBufferSize) {
        // Large blocks go to the device in one call instead of through the buffer.
        const qint64 written = device_->write(static_cast<const char*>(data), static_cast<qint64>(size));
        if (written != static_cast<qint64>(size))
            throw ArchiveError(DeviceMessage("write failed", device_));
        return;
    }
    std::memcpy(buffer_.data() + filled_, data, size);
    filled_ += size;
}

void Archive::writeU8(uint8_t v)
{
    put(&v, 1);
}

void Archive::writeU16(uint16_t v)
{
    const uint16_t le = qToLittleEndian(v);
    put(&le, sizeof le);
}

void Archive::writeU32(uint32_t v)
{
    const uint32_t le = qToLittleEndian(v);
    put(&le, sizeof le);
}

void Archive::writeU64(uint64_t v)
{
    const uint64_t le = qToLittleEndian(v);
    put(&le, sizeof le);
}

void Archive::writeFloat(float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    writeU32(bits);
}

void Archive::writeDouble(double v)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    writeU64(bits);
}

void Archive::writeRaw(const void* data, std::size_t size)
{
    if (size > 0)
        put(data, size);
}

void Archive::writeString(const QByteArray& text)
{
    // The limit is checked before any output, so a refused string leaves the stream untouched. 300
    // bytes get the prefix FF 2C 01, and 70000 bytes get FF FF FF 70 11 01 00.
    const auto length = static_cast<uint64_t>(text.size());
    if (length > 0xFFFFFFFFu)
        throw ArchiveError("string too long to store");
    if (length < kShortLengthLimit) {
        writeU8(static_cast<uint8_t>(length));
    } else {
        writeU8(kLongLengthMark);
        if (length < kMediumLengthLimit) {
            writeU16(static_cast<uint16_t>(length));
        } else {
            writeU16(kVeryLongLengthMark);
            writeU32(static_cast<uint32_t>(length));
        }
    }
    writeRaw(text.constData(), static_cast<std::size_t>(length));
}

// ---- loading -------------------------------------------------------------

bool Archive::refill()
{
    // Callers come here only once the buffered bytes are consumed, since the reset discards
    // whatever is left. A short read is fine; zero bytes count as the end.
    position_ = 0;
    filled_ = 0;
    const qint64 got = device_->read(buffer_.data(), static_cast<qint64>(kBufferSize));
    if (got < 0)
        throw ArchiveError(DeviceMessage("read failed", device_));
    filled_ = static_cast<std::size_t>(got);
    return filled_ > 0;
}

std::size_t Archive::available()
{
    return filled_ - position_;
}

void Archive::take(void* data, std::size_t size)
{
    requireMode(Mode::Load, "read");
    auto* out = static_cast<char*>(data);
    // Buffered bytes are used up before the device is asked again. With 100 left and 70000 wanted,
    // 100 are copied, the remaining 69900 go to the direct read, and if that returns 65536, the
    // last 4364 come through refill().
    while (size > 0) {
        if (available() == 0) {
            if (size >= kBufferSize) {
                // Big blocks are read straight into place.
                const qint64 got = device_->read(out, static_cast<qint64>(size));
                if (got < 0)
                    throw ArchiveError(DeviceMessage("read failed", device_));
                if (got == 0)
                    throw ArchiveError("unexpected end of archive");
                out += got;
                size -= static_cast<std::size_t>(got);
                continue;
            }
            if (!refill())
                throw ArchiveError("unexpected end of archive");
        }
        const std::size_t chunk = std::min(size, available());
        std::memcpy(out, buffer_.constData() + position_, chunk);
        out += chunk;
        position_ += chunk;
        size -= chunk;
    }
}

void Archive::skip(std::size_t size)
{
    requireMode(Mode::Load, "skip");
    while (size > 0) {
        // Skipped bytes are read and dropped instead of seeking, so this works on sequential
        // devices too.
        if (available() == 0 && !refill())
            throw ArchiveError("unexpected end of archive");
        const std::size_t chunk = std::min(size, available());
        position_ += chunk;
        size -= chunk;
    }
}

bool Archive::atEnd()
{
    requireMode(Mode::Load, "atEnd");
    // The test may load the next block, but position_ stays at its start, so no byte is lost to
    // the following read.
    return available() == 0 && !refill();
}

uint8_t Archive::readU8()
{
    uint8_t v = 0;
    take(&v, 1);
    return v;
}

uint16_t Archive::readU16()
{
    uint16_t le = 0;
    take(&le, sizeof le);
    return qFromLittleEndian(le);
}

uint32_t Archive::readU32()
{
    uint32_t le = 0;
    take(&le, sizeof le);
    return qFromLittleEndian(le);
}

uint64_t Archive::readU64()
{
    uint64_t le = 0;
    take(&le, sizeof le);
    return qFromLittleEndian(le);
}

float Archive::readFloat()
{
    const uint32_t bits = readU32();
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double Archive::readDouble()
{
    const uint64_t bits = readU64();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void Archive::readRaw(void* data, std::size_t size)
{
    if (size > 0)
        take(data, size);
}

QByteArray Archive::readString()
{
    uint32_t length = readU8();
    if (length == kLongLengthMark) {
        length = readU16();
        if (length == kVeryLongLengthMark)
            length = readU32();
    }
    // A corrupt length must not make us reserve gigabytes: on a seekable device
    // compare with what is left; otherwise the chunked read below grows the
    // text only as far as real bytes arrive.
    if (!device_->isSequential()) {
        // pos() is already past what refill() took, so the buffered bytes are added back. In a
        // 1000-byte file that is fully buffered with 200 consumed, left is 0 and available() is
        // 800, so a length of 801 is refused.
        const qint64 left = device_->size() - device_->pos();
        if (left >= 0 && static_cast<uint64_t>(length) > available() + static_cast<uint64_t>(left))
            throw ArchiveError("string length beyond the end of the archive");
    }
    QByteArray text;
    std::size_t done = 0;
    while (done < length) {
        const std::size_t chunk = std::min<std::size_t>(length - done, kBufferSize);
        // Each resize may move the storage, so data() is fetched again afterwards. 150000 bytes
        // arrive as 65536, 65536 and 18928.
        text.resize(static_cast<qsizetype>(done + chunk));
        take(text.data() + done, chunk);
        done += chunk;
    }
    return text;
}
