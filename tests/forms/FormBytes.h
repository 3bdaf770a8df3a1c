// Form item records built byte by byte, in the layouts of every file version:
// what the form file tests compare against and feed to the reader, and the
// fuzzer's form seeds.
#pragma once

#include "common/StoredFileBytes.h"

#include <bit>
#include <cstdint>
#include <vector>

namespace kvtest {

struct ItemBytes : ArchiveBytesOf<ItemBytes>
{
    ItemBytes& f32(float v) { return i32(std::bit_cast<int32_t>(v)); }
    ItemBytes& head(int32_t type, int32_t l = 10, int32_t t = 20, int32_t r = 110, int32_t bt = 60)
    {
        return i32(l).i32(t).i32(r).i32(bt).i32(0).i32(type);
    }
    // The display font new documents take (13-pixel Courier).
    ItemBytes& defaultFont()
    {
        StoredBytes f;
        f.font(-13, 400, {0, 0, 0, 0, 1, 2, 1, 0x31}, "Courier");
        b.append(f.b);
        return *this;
    }
    ItemBytes& font(int32_t height, const QByteArray& face)
    {
        StoredBytes f;
        f.font(height, 700, {1, 0, 0, 0, 1, 2, 1, 0x22}, face);
        b.append(f.b);
        return *this;
    }
    // A request record of version v: data words from 8, connection from 10.
    ItemBytes& request(int v, uint8_t node, uint8_t function, uint16_t address, std::vector<uint16_t> words,
                       const QByteArray& connection = "")
    {
        u8(node).u8(function).u16(address).u16(uint16_t(words.size()));
        if (v >= 8)
            for (uint16_t w : words)
                u16(w);
        if (v >= 10)
            str(connection);
        return *this;
    }
};

// Every kind with its defaults, as "1.13" stores it (rect 10,20,110,60).
inline QByteArray DefaultRecord(int32_t type)
{
    ItemBytes r;
    r.head(type);
    const auto textStyle = [&r] { r.i32(1).i32(1).i32(0).i32(0xFFFFFF).defaultFont(); };
    switch (type) {
    case 1: r.str("").i32(1).i32(1).i32(0).i32(0xFFFFFF).defaultFont(); break;
    case 2:
    case 11:
        textStyle();
        r.i32(0).str("0").str("1").i32(0);
        if (type == 11)
            r.u16(0);
        r.request(10, 0, 0, 0, {});
        break;
    case 3:
    case 10:
        r.i32(1).i32(1).i32(0).f32(0).f32(100).i32(0).i32(0xFFFFFF).defaultFont().i32(0).i32(0);
        r.i32(0).i32(65535);
        if (type == 10)
            r.i32(0).request(10, 0, 0, 0, {0});
        else
            r.request(10, 0, 0, 0, {});
        break;
    case 4:
    case 9: r.i32(1).i32(0).i32(0xFFFFFF).i32(1); break;
    case 5: r.str(""); break;
    case 6:
        r.i32(1).i32(1).i32(0).f32(0).f32(100).i32(0).i32(0xFFFFFF).defaultFont().i32(0).i32(2);
        r.i32(1).f32(0).f32(0).i32(0).i32(0).i32(0).i32(0xFFFFFF).i32(0).i32(65535).request(10, 0, 0, 0, {});
        break;
    case 7:
        r.i32(0).i32(1).i32(0).i32(0).i32(0).i32(0).i32(10).i32(100).i32(0);
        for (int pen = 0; pen < 5; ++pen)
            r.i32(0)
                .request(10, 1, 3, 1, {0})
                .i32(0)
                .f32(0)
                .f32(100)
                .i32(0xFF)
                .i32(1)
                .f32(0)
                .f32(100)
                .i32(0)
                .i32(65535);
        break;
    case 8:
        r.i32(1).i32(1).i32(0).f32(180).f32(0).f32(0).f32(100).i32(0).i32(0xFFFFFF).defaultFont().i32(0).i32(2);
        r.i32(4).i32(0).i32(0).i32(0).f32(0).f32(100).i32(1).i32(0xFF).str("").i32(0).i32(65535);
        r.request(10, 0, 0, 0, {});
        break;
    case 12: r.str("").i32(1).i32(1).i32(0).i32(0xFFFFFF).i32(0).defaultFont().request(10, 1, 15, 1, {0}); break;
    }
    return r.b;
}

// A form file of version v holding one register item of version v's layout.
inline QByteArray FormOfVersion(int v)
{
    ItemBytes r;
    r.i32(3).head(3).i32(1).i32(0).i32(9).f32(-5).f32(5).i32(0xFF00).i32(0x123456).font(-20, "Sans");
    r.i32(1).i32(1);
    if (v >= 4)
        r.i32(100).i32(900);
    r.request(v, 7, 3, 40, {1234}, "line-a");
    return DocumentOfVersion(v, 1, r.b);
}

} // namespace kvtest
