/*
 * Puts the 7-byte Modbus/TCP header in front of a PDU and takes it off again. No state is kept
 * between calls, so Decode needs the frame to start at in[0] and reports the bytes it is done with
 * in r.consumed.
 */
#include "MbapFramer.h"

#include <cstring>

#include "PduCodec.h"
#include "tarquel.h"

namespace tarquel {

size_t MbapFramer::Encode(uint8_t unit, uint16_t tid, const uint8_t* pdu, size_t len, uint8_t* out) const
{
    // The length field counts the unit byte too: a 5-byte PDU gives 6 here and 12 bytes in out.
    const size_t follow = len + 1;
    out[0] = static_cast<uint8_t>(tid >> 8);
    out[1] = static_cast<uint8_t>(tid);
    out[2] = 0;
    out[3] = 0;
    out[4] = static_cast<uint8_t>(follow >> 8);
    out[5] = static_cast<uint8_t>(follow);
    out[6] = unit;
    std::memcpy(out + 7, pdu, len);
    return len + 7;
}

FrameResult MbapFramer::Decode(const uint8_t* in, size_t len, const Expectation& expect, uint8_t* pdu) const
{
    FrameResult r;
    if (len < 7)
        return r;
    const size_t follow = static_cast<size_t>(in[4] << 8 | in[5]);
    if (follow < 2 || follow > kMaxPdu + 1 + 6) {
        r.kind = FrameResult::Error;
        r.error = TQ_INVALID_LENGTH;
        r.consumed = len;
        return r;
    }
    const size_t total = 6 + follow;
    if (len < total)
        return r;
    // Set before the checks below, so a dropped or refused frame takes only its own bytes and one
    // behind it survives.
    r.consumed = total;
    r.tid = static_cast<uint16_t>(in[0] << 8 | in[1]);
    r.unit = in[6];
    const bool modbus = in[2] == 0 && in[3] == 0;
    if (!modbus || r.tid != expect.tid) {
        r.kind = FrameResult::Drop;
        return r;
    }
    if (r.unit != expect.unit) {
        r.kind = FrameResult::Error;
        r.error = TQ_INVALID_SLAVE;
        return r;
    }
    r.pduLen = follow - 1;
    // The range check above admits up to 6 bytes more than kMaxPdu; such a frame is refused here,
    // before the copy.
    if (r.pduLen > kMaxPdu) {
        r.kind = FrameResult::Error;
        r.error = TQ_INVALID_LENGTH;
        return r;
    }
    std::memcpy(pdu, in + 7, r.pduLen);
    r.kind = FrameResult::Frame;
    return r;
}

bool MbapFramer::Peek(const uint8_t* frame, size_t len, uint8_t& unit, uint8_t& function) const
{
    if (len < 8)
        return false;
    unit = frame[6];
    function = frame[7];
    return true;
}

} // namespace tarquel
