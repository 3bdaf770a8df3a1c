/*
 * Turns PDUs into colon-framed hex text with an LRC and finds such frames in received bytes.
 * Decode looks for the last colon before a line feed and hands the hex between them to Judge,
 * which checks length, digits, LRC and unit in that order before it copies the PDU out. No state
 * is kept between calls: the caller holds the buffer, removes the consumed bytes and calls again.
 */
#include "AsciiFramer.h"

#include <cstring>

#include "Checksum.h"
#include "PduCodec.h"
#include "tarquel.h"

namespace tarquel {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";
// ':' + (unit + PDU + LRC) as hex + CR LF
constexpr size_t kMaxFrameChars = 1 + 2 * (1 + kMaxPdu + 1) + 2;

int HexValue(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

size_t AsciiFramer::Encode(uint8_t unit, uint16_t, const uint8_t* pdu, size_t len, uint8_t* out) const
{
    // Room for unit, PDU and LRC, so len must not exceed kMaxPdu.
    uint8_t raw[kMaxPdu + 2];
    raw[0] = unit;
    std::memcpy(raw + 1, pdu, len);
    raw[len + 1] = Checksum::Lrc(raw, len + 1);
    size_t n = 0;
    out[n++] = ':';
    for (size_t i = 0; i < len + 2; ++i) {
        out[n++] = static_cast<uint8_t>(kHex[raw[i] >> 4]);
        out[n++] = static_cast<uint8_t>(kHex[raw[i] & 15]);
    }
    out[n++] = '\r';
    out[n++] = '\n';
    return n;
}

// On false, out may already hold the pairs before the bad one.
bool AsciiFramer::FromHex(const uint8_t* text, size_t chars, uint8_t* out)
{
    if (chars % 2)
        return false;
    for (size_t i = 0; i < chars; i += 2) {
        const int hi = HexValue(text[i]);
        const int lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

FrameResult AsciiFramer::Judge(const uint8_t* body, size_t chars, const Expectation& expect, uint8_t* pdu)
{
    FrameResult r;
    uint8_t raw[kMaxPdu + 2];
    // Six characters are the least: unit, function and LRC. The upper bound must be tested before
    // FromHex, which would otherwise write past raw.
    if (chars < 6 || chars > 2 * (kMaxPdu + 2) || !FromHex(body, chars, raw) ||
        Checksum::Lrc(raw, chars / 2 - 1) != raw[chars / 2 - 1]) {
        r.kind = FrameResult::Error;
        r.error = TQ_CHECKSUM;
        return r;
    }
    r.unit = raw[0];
    r.pduLen = chars / 2 - 2;
    if (raw[0] != expect.unit) {
        r.kind = FrameResult::Error;
        r.error = TQ_INVALID_SLAVE;
        return r;
    }
    r.kind = FrameResult::Frame;
    std::memcpy(pdu, raw + 1, r.pduLen);
    return r;
}

FrameResult AsciiFramer::Decode(const uint8_t* in, size_t len, const Expectation& expect, uint8_t* pdu) const
{
    FrameResult r;
    // start == len means no colon seen yet.
    size_t start = len;
    for (size_t i = 0; i < len; ++i) {
        if (in[i] == ':') {
            start = i; // a colon in the middle restarts the frame
            continue;
        }
        if (start == len || in[i] != '\n')
            continue;
        // The distance test also keeps the length below from wrapping when the line feed directly
        // follows the colon.
        if (i < start + 2 || in[i - 1] != '\r') {
            r.kind = FrameResult::Error;
            r.error = TQ_CHECKSUM;
            r.consumed = i + 1;
            return r;
        }
        // Colon at 2 and line feed at 12 give 12 - 1 - 3 = 8 hex characters.
        r = Judge(in + start + 1, i - 1 - (start + 1), expect, pdu);
        // Set after Judge, whose result replaces all of r.
        r.skipped = start;
        r.consumed = i + 1;
        return r;
    }
    if (start == len) {
        r.kind = FrameResult::Drop; // nothing that could start a frame
        r.consumed = len;
    } else if (len - start > kMaxFrameChars) {
        r.kind = FrameResult::Error;
        r.error = TQ_CHECKSUM;
        r.consumed = len;
    } else {
        // Noise before the colon is dropped first; the next call finds the colon at 0 and asks for
        // more.
        r.kind = start > 0 ? FrameResult::Drop : FrameResult::NeedMore;
        r.consumed = start;
    }
    return r;
}

bool AsciiFramer::Peek(const uint8_t* frame, size_t len, uint8_t& unit, uint8_t& function) const
{
    uint8_t raw[2];
    // Colon plus four digits is enough; LRC and line end are not checked.
    if (len < 5 || frame[0] != ':' || !FromHex(frame + 1, 4, raw))
        return false;
    unit = raw[0];
    function = raw[1];
    return true;
}

} // namespace tarquel
