/*
 * Cuts Modbus/TCP requests out of a byte stream and puts the header on replies. Scan judges only
 * the head of the buffer and keeps no state between calls, so its caller has to drop the consumed
 * bytes. Wrap falsifies header fields where the drawn faults ask for it.
 */
#include "MbapFramer.h"

#include <cstring>

#include "FaultPlan.h"

namespace kvsim {

ScanOutcome MbapFramer::Scan(const std::uint8_t* data, std::size_t size)
{
    ScanOutcome out;
    if (size < 7)
        return out;
    const unsigned protocol = static_cast<unsigned>(data[2] << 8 | data[3]);
    const std::size_t length = static_cast<std::size_t>(data[4] << 8 | data[5]);
    // The field counts the unit byte plus the PDU, so a PDU has 1 to 253 bytes. Length 6 makes a
    // frame of 12 bytes with a PDU of 5.
    if (length < 2 || length > 254) {
        out.kind = ScanOutcome::Broken;
        return out;
    }
    if (size < 6 + length)
        return out;
    out.consumed = 6 + length;
    // Tested only once the whole frame has arrived, so that the skip ends at the next header.
    if (protocol != 0) {
        out.kind = ScanOutcome::Skip;
        return out;
    }
    out.kind = ScanOutcome::Request;
    out.tid = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
    out.unit = data[6];
    // Points into data, so it is valid only while the caller's buffer stays unchanged.
    out.pdu = data + 7;
    out.pduSize = length - 1;
    return out;
}

std::size_t MbapFramer::Wrap(std::uint8_t unit, std::uint16_t tid, const std::uint8_t* pdu, std::size_t pduSize,
                             const Faults& faults, std::uint8_t* out)
{
    if (faults.Has(FaultKind::Tid))
        tid = static_cast<std::uint16_t>(tid + faults.Value(FaultKind::Tid));
    const auto protocol = static_cast<std::uint16_t>(faults.Has(FaultKind::Pid) ? faults.Value(FaultKind::Pid) : 0);
    // The fault alters the field alone; all pduSize bytes still go out.
    const auto length =
        static_cast<std::uint16_t>(faults.Has(FaultKind::Length) ? faults.Value(FaultKind::Length) : pduSize + 1);
    out[0] = static_cast<std::uint8_t>(tid >> 8);
    out[1] = static_cast<std::uint8_t>(tid);
    out[2] = static_cast<std::uint8_t>(protocol >> 8);
    out[3] = static_cast<std::uint8_t>(protocol);
    out[4] = static_cast<std::uint8_t>(length >> 8);
    out[5] = static_cast<std::uint8_t>(length);
    out[6] = unit;
    std::memcpy(out + 7, pdu, pduSize);
    return 7 + pduSize;
}

} // namespace kvsim
