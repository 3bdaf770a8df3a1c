// Builds the bytes of a stored file by hand, little-endian like the archive,
// strings with their one-byte length: what the file tests compare against and
// feed to the readers. A test that needs its own records derives from it.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace kvtest {

template <typename Self>
struct ArchiveBytesOf
{
    QByteArray b;
    Self& u8(uint8_t v)
    {
        b.append(char(v));
        return self();
    }
    Self& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Self& i32(int32_t v)
    {
        auto u = uint32_t(v);
        return u16(uint16_t(u)).u16(uint16_t(u >> 16));
    }
    Self& u64(uint64_t v) { return i32(int32_t(v)).i32(int32_t(v >> 32)); }
    Self& str(const QByteArray& s)
    {
        u8(uint8_t(s.size()));
        b.append(s);
        return self();
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

struct ArchiveBytes : ArchiveBytesOf<ArchiveBytes>
{
};

} // namespace kvtest
