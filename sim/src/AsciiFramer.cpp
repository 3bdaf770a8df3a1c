/*
 * Converts between Modbus ASCII text and binary requests. Scan looks at the start of a receive
 * buffer and reports either a decoded request or a number of bytes to drop, so the caller advances
 * by the consumed count and scans again. Wrap builds the outgoing text and can damage it on
 * purpose as the fault set asks. Neither keeps state between calls.
 */
#include "AsciiFramer.h"

#include <cstring>

#include "Checksum.h"
#include "FaultPlan.h"

namespace kvsim {
namespace {

int HexValue(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

ScanOutcome SkipOf(std::size_t consumed)
{
    ScanOutcome out;
    out.kind = ScanOutcome::Skip;
    out.consumed = consumed;
    return out;
}

// Decodes the hex digits of one frame body; -1 when a digit is bad or the
// count is odd or too long.
long DecodeHex(const std::uint8_t* text, std::size_t size, std::uint8_t* out)
{
    if (size % 2 || size / 2 > AsciiFramer::kMaxBinary)
        return -1;
    for (std::size_t i = 0; i < size; i += 2) {
        const int high = HexValue(text[i]);
        const int low = HexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return -1;
        out[i / 2] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return static_cast<long>(size / 2);
}

} // namespace

ScanOutcome AsciiFramer::Scan(const std::uint8_t* data, std::size_t size, std::uint8_t* scratch)
{
    if (size == 0)
        return {};
    // Drops noise up to the next colon, or the whole buffer if there is none.
    if (data[0] != ':') {
        const void* colon = std::memchr(data, ':', size);
        return SkipOf(colon ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(colon) - data) : size);
    }
    std::size_t end = 1;
    while (end < size && data[end] != '\n') {
        if (data[end] == ':')
            return SkipOf(end); // a new frame starts: drop the broken one
        ++end;
    }
    // No line end so far: the default outcome is returned, unless the text is already longer than
    // any frame can be.
    if (end == size)
        return size > kMaxText ? SkipOf(size) : ScanOutcome{};
    std::size_t bodyEnd = end;
    // The CR is optional, so a line ending in a bare LF is accepted.
    if (bodyEnd > 1 && data[bodyEnd - 1] == '\r')
        --bodyEnd;
    const long count = DecodeHex(data + 1, bodyEnd - 1, scratch);
    // Three bytes are the least: unit, function code and LRC. The test also catches -1 from
    // DecodeHex before count is used as an index. For 01 03 FC the sum of the first two is 4, and
    // its negative is FC, which matches.
    if (count < 3 || Lrc(scratch, static_cast<std::size_t>(count) - 1) != scratch[count - 1])
        return SkipOf(end + 1);
    ScanOutcome out;
    out.kind = ScanOutcome::Request;
    out.consumed = end + 1;
    out.unit = scratch[0];
    out.pdu = scratch + 1;
    out.pduSize = static_cast<std::size_t>(count) - 2;
    return out;
}

std::size_t AsciiFramer::Wrap(std::uint8_t unit, const std::uint8_t* pdu, std::size_t pduSize, const Faults& faults,
                              std::uint8_t* out)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t n = 0;
    out[n++] = ':';
    auto put = [&](std::uint8_t b) {
        out[n++] = static_cast<std::uint8_t>(kHex[b >> 4]);
        out[n++] = static_cast<std::uint8_t>(kHex[b & 15]);
    };
    std::uint8_t lrc = unit;
    put(unit);
    for (std::size_t i = 0; i < pduSize; ++i) {
        put(pdu[i]);
        lrc = static_cast<std::uint8_t>(lrc + pdu[i]);
    }
    // Two's complement of the sum: unit 11 and PDU byte 03 add up to 14 hex, giving EC.
    lrc = static_cast<std::uint8_t>(-lrc);
    if (faults.Has(FaultKind::Crc))
        ++lrc;
    put(lrc);
    // Position 5 follows the colon, the unit and the first PDU byte, so it holds the high digit of
    // the next byte.
    if (faults.Has(FaultKind::NonHex) && n > 5)
        out[5] = 'G';
    if (faults.Has(FaultKind::Colon) && n > 4) {
        const std::size_t middle = n / 2;
        // The tail moves up by one place to make room; the ranges overlap, which memmove allows.
        std::memmove(out + middle + 1, out + middle, n - middle);
        out[middle] = ':';
        ++n;
    }
    out[n++] = '\r';
    out[n++] = '\n';
    return n;
}

} // namespace kvsim
