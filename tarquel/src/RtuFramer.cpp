/*
 * Wraps a PDU in a Modbus RTU frame and finds the reply frame in received bytes. RTU has no start
 * marker, so Decode tries each offset as a possible start and relies on the unit number, the
 * length from PduCodec and the CRC to accept one. No state is kept between calls: FrameResult
 * tells the caller how many bytes are used up and whether more are needed.
 */
#include "RtuFramer.h"

#include <cstring>

#include "Checksum.h"
#include "PduCodec.h"

namespace tarquel {

// Needs len + 3 bytes in out. The CRC covers unit and PDU and goes out low byte first.
size_t RtuFramer::Encode(uint8_t unit, uint16_t, const uint8_t* pdu, size_t len, uint8_t* out) const
{
    out[0] = unit;
    std::memcpy(out + 1, pdu, len);
    const uint16_t crc = Checksum::Crc16(out, len + 1);
    out[len + 1] = static_cast<uint8_t>(crc);
    out[len + 2] = static_cast<uint8_t>(crc >> 8);
    return len + 3;
}

bool RtuFramer::CrcOk(const uint8_t* frame, size_t total)
{
    const uint16_t crc = Checksum::Crc16(frame, total - 2);
    return frame[total - 2] == static_cast<uint8_t>(crc) && frame[total - 1] == static_cast<uint8_t>(crc >> 8);
}

FrameResult RtuFramer::Decode(const uint8_t* in, size_t len, const Expectation& expect, uint8_t* pdu) const
{
    FrameResult r;
    bool crcBad = false;
    for (size_t i = 0; i < len; ++i) {
        const size_t avail = len - i;
        const bool ours = in[i] == expect.unit;
        // A foreign unit number counts only at the very start; further on it is more likely data
        // or noise.
        if (!ours && i > 0)
            continue;
        const int pduLen = PduCodec::ExpectedLength(in + i + 1, avail - 1, expect.plan);
        const bool expectedFunction =
            avail >= 2 && (in[i + 1] == expect.function || in[i + 1] == (expect.function | 0x80));
        // A byte count that makes the frame longer than any Modbus PDU (up to
        // 255 + 2 bytes) cannot start a reply: resynchronise further on.
        if (pduLen < 0 || pduLen > static_cast<int>(kMaxPdu))
            continue;
        if (pduLen == 0 || avail < static_cast<size_t>(pduLen) + 3) {
            // May be the start of the awaited reply. At offset 0 it waits for more bytes; with 3
            // noise bytes in front it reports Drop with consumed = 3, which leaves the candidate
            // at the front.
            if (ours && (avail < 2 || expectedFunction)) {
                r.kind = i > 0 ? FrameResult::Drop : FrameResult::NeedMore;
                r.consumed = i;
                return r;
            }
            continue;
        }
        const size_t total = static_cast<size_t>(pduLen) + 3;
        if (!CrcOk(in + i, total)) {
            // Only remembered, as a sound frame may still follow; a checksum error is reported
            // when the scan finds none.
            crcBad = crcBad || (ours && expectedFunction);
            continue;
        }
        if (!ours) {
            // A whole, sound frame from another unit right at the start.
            r.kind = FrameResult::Error;
            r.error = TQ_INVALID_SLAVE;
            r.consumed = len;
            r.unit = in[0];
            return r;
        }
        r.kind = FrameResult::Frame;
        r.skipped = i;
        r.consumed = i + total;
        r.unit = in[i];
        r.pduLen = static_cast<size_t>(pduLen);
        std::memcpy(pdu, in + i + 1, r.pduLen);
        return r;
    }
    r.kind = crcBad ? FrameResult::Error : FrameResult::Drop;
    r.error = crcBad ? TQ_CHECKSUM : 0;
    r.consumed = len;
    return r;
}

bool RtuFramer::Peek(const uint8_t* frame, size_t len, uint8_t& unit, uint8_t& function) const
{
    if (len < 4)
        return false;
    unit = frame[0];
    function = frame[1];
    return true;
}

} // namespace tarquel
