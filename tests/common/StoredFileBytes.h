// Whole stored files built byte by byte: scan documents of every version,
// settings files and configuration-file connection records. The file tests
// compare against them and feed them to the readers; the fuzzers start from
// them (tools/fuzz.sh writes them out with fuzz_seeds).
#pragma once

#include "common/ArchiveBytes.h"

#include <QByteArray>

#include <cstdint>

namespace kvtest {

struct StoredBytes : ArchiveBytesOf<StoredBytes>
{
    // A LOGFONTA: height, width, escapement, orientation, weight, eight bytes, face.
    StoredBytes& font(int32_t height, int32_t weight, std::initializer_list<uint8_t> flags, const QByteArray& name)
    {
        i32(height).i32(0).i32(0).i32(0).i32(weight);
        for (uint8_t x : flags)
            u8(x);
        QByteArray face(name);
        face.resize(32, '\0');
        b.append(face);
        return *this;
    }
    // A connection record of a configuration file, version "6.00".
    StoredBytes& record(const QByteArray& name, uint16_t port, uint64_t window)
    {
        return record(name, port, window, 0);
    }
    // The same for a TelNet terminal server (isTelnet 1) when telnet is set.
    StoredBytes& record(const QByteArray& name, uint16_t port, uint64_t window, int32_t telnet)
    {
        str("6.00").str(name).str("127.0.0.1");
        u64(window).i32(0).i32(1025).u16(1).u16(0).i32(800);
        i32(19200).u8(0).u8(0).u8(8).u8(0).i32(0).i32(0).i32(0).i32(0).u8(0).u8(0).u8(0).u8(0);
        i32(0).i32(telnet ? 0 : 1).i32(0).i32(telnet).i32(0).str("c.crt").str("c.key").i32(port).i32(1).i32(800);
        return *this;
    }
};

inline const char* const kDocumentVersionTexts[] = {"1.04", "1.05", "1.06", "1.07", "1.08",
                                                    "1.09", "1.10", "1.11", "1.12", "1.13"};

// A document of version v (1 = "1.04" ... 10 = "1.13") as an older or current
// writer laid it out.
// itemRecords are the bytes of the item section after its count (form files).
inline QByteArray DocumentOfVersion(int v, int32_t items = 0, const QByteArray& itemRecords = {})
{
    StoredBytes f;
    f.str(kDocumentVersionTexts[v - 1]);
    if (v >= 10)
        f.str("line-a");
    if (v >= 5)
        f.i32(0).str("");
    if (v >= 3)
        f.i32(0).i32(1).i32(10).i32(20).i32(410).i32(320);
    f.i32(750).font(-20, 700, {1, 0, 0, 0, 3, 2, 1, 0x31}, "Fixed");
    f.i32(0x00112233).i32(0x00C0C0C0).i32(0x000000FF).i32(1).i32(1).i32(7).i32(items);
    f.b.append(itemRecords);
    if (v >= 6)
        f.i32(0).str("cap.txt").i32(0).str("r1").str("r2").i32(600).i32(2);
    f.u8(17).u8(4).u16(300).u16(3);
    if (v >= 8)
        f.u16(0xAAAA).u16(0xBBBB).u16(0xCCCC);
    if (v >= 10) {
        f.str("line-a");
    }
    return f.b;
}

// The settings a fresh main frame writes (window slot = token).
inline QByteArray DefaultSettingsFile(uint64_t token, int32_t pollDelay)
{
    StoredBytes f;
    f.str("").str("").str("").str("6.00").str("My Connection").str("");
    f.i32(1).i32(0).i32(0).i32(1).i32(0).i32(502).i32(1).i32(2000);
    f.i32(19200).u8(0).u8(0).u8(8).u8(0).i32(0).i32(0).i32(0).i32(0).u8(0).u8(0).u8(0).u8(0);
    f.u64(token).i32(0).i32(1025).u16(1).u16(0).i32(2000);
    f.font(-13, 400, {0, 0, 0, 0, 1, 2, 1, 0x31}, "Courier");
    f.i32(0).i32(0xC0C0C0).i32(0xFF).i32(0).i32(0).i32(2);
    f.i32(0).str("").i32(0).i32(pollDelay).i32(0).str("client.crt").str("client.key");
    return f.b;
}

// A settings file with every field away from its default.
inline QByteArray CustomSettingsFile()
{
    StoredBytes f;
    f.str("any").str("thing").str("here").str("6.00").str("COMM4").str("10.0.0.9");
    f.i32(4).i32(0).i32(1).i32(0).i32(1).i32(1502).i32(0).i32(900);
    f.i32(9600).u8(2).u8(2).u8(7).u8(0).i32(1).i32(1).i32(2).i32(1).u8(5).u8(6).u8(0).u8(0);
    f.u64(0xDEADBEEF).i32(0).i32(1025).u16(0).u16(0).i32(900);
    f.font(-16, 700, {1, 0, 0, 0, 1, 2, 1, 0x31}, "Mono");
    f.i32(0x102030).i32(0x405060).i32(0x708090).i32(1).i32(1).i32(9);
    f.i32(1).str("/tmp/auto.tst").i32(1).i32(120).i32(1).str("a.crt").str("a.key");
    return f.b;
}

} // namespace kvtest
