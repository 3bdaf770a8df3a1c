#pragma once

#include "common/ArchiveError.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class QIODevice;

// Sequential reader or writer of our stored files: little-endian integers,
// IEEE floats as raw bits, raw blocks and length-prefixed 8-bit strings
// (length < 255: one byte; else 0xFF + u16 when < 0xFFFE; else 0xFF, 0xFFFF,
// u32). Reads are served from an internal buffer and writes are collected in
// one, so large blocks never turn into per-byte device calls.
//
// Loading past the end of the data, a string longer than what remains, or a
// device error throws ArchiveError. Storing failures also throw ArchiveError
// (from the write that fills the buffer or from flush()).
//
// An Archive belongs to the thread that made it and keeps no global state.
class Archive
{
public:
    enum class Mode
    {
        Load,
        Store
    };

    Archive(QIODevice* device, Mode mode);
    // Flushes pending output but swallows errors: call flush() to see them.
    ~Archive();

    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    bool isLoading() const { return mode_ == Mode::Load; }
    bool isStoring() const { return mode_ == Mode::Store; }

    // Storing.
    void writeU8(uint8_t v);
    void writeU16(uint16_t v);
    void writeU32(uint32_t v);
    void writeU64(uint64_t v);
    void writeI8(int8_t v) { writeU8(static_cast<uint8_t>(v)); }
    void writeI16(int16_t v) { writeU16(static_cast<uint16_t>(v)); }
    void writeI32(int32_t v) { writeU32(static_cast<uint32_t>(v)); }
    void writeI64(int64_t v) { writeU64(static_cast<uint64_t>(v)); }
    void writeFloat(float v);
    void writeDouble(double v);
    void writeRaw(const void* data, std::size_t size);
    void writeString(const QByteArray& text);
    void writeLatin1(const QString& text) { writeString(text.toLatin1()); }
    void writeLocal8Bit(const QString& text) { writeString(text.toLocal8Bit()); }
    // Pushes buffered output to the device; throws ArchiveError on failure.
    void flush();

    // Loading.
    uint8_t readU8();
    uint16_t readU16();
    uint32_t readU32();
    uint64_t readU64();
    int8_t readI8() { return static_cast<int8_t>(readU8()); }
    int16_t readI16() { return static_cast<int16_t>(readU16()); }
    int32_t readI32() { return static_cast<int32_t>(readU32()); }
    int64_t readI64() { return static_cast<int64_t>(readU64()); }
    float readFloat();
    double readDouble();
    void readRaw(void* data, std::size_t size);
    // Discards size bytes of input (used to step over stored data we cannot keep).
    void skip(std::size_t size);
    QByteArray readString();
    QString readLatin1() { return QString::fromLatin1(readString()); }
    QString readLocal8Bit() { return QString::fromLocal8Bit(readString()); }
    // True when no further byte can be read (buffer empty and device at end).
    bool atEnd();

    // Either direction, for record code that serialises symmetrically.
    void io(uint8_t& v)
    {
        if (isStoring())
            writeU8(v);
        else
            v = readU8();
    }
    void io(uint16_t& v)
    {
        if (isStoring())
            writeU16(v);
        else
            v = readU16();
    }
    void io(uint32_t& v)
    {
        if (isStoring())
            writeU32(v);
        else
            v = readU32();
    }
    void io(int32_t& v)
    {
        if (isStoring())
            writeI32(v);
        else
            v = readI32();
    }
    void io(QByteArray& v)
    {
        if (isStoring())
            writeString(v);
        else
            v = readString();
    }

    static constexpr std::size_t kBufferSize = 64 * 1024;

private:
    void requireMode(Mode wanted, const char* operation) const;
    void put(const void* data, std::size_t size);
    void take(void* data, std::size_t size);
    std::size_t available();
    bool refill();
    void flushBuffer();

    QIODevice* device_;
    Mode mode_;
    QByteArray buffer_;
    std::size_t position_ = 0; // next unread byte (load)
    std::size_t filled_ = 0;   // bytes valid in buffer_ (load) or pending (store)
};
