/*
 * Finds RTU requests in a byte buffer and wraps replies as RTU frames. Scan works out the length
 * from the leading bytes and accepts the frame only if its CRC holds; Flush goes further once the
 * line is quiet. Neither keeps state or alters the buffer: the caller removes the consumed bytes
 * and calls again.
 */
#include "RtuFramer.h"

#include <cstring>

#include "Checksum.h"
#include "DataTables.h"
#include "FaultPlan.h"

namespace kvsim {
namespace {

// Real lengths start at 8, so 0 and 1 are free to serve as markers.
constexpr std::size_t kUnknown = 0;
constexpr std::size_t kNeedMore = 1;

bool CrcHolds(const std::uint8_t* data, std::size_t size)
{
    // The shortest frame is unit, function and two CRC bytes. The check also keeps size - 2 from
    // wrapping.
    if (size < 4)
        return false;
    const std::uint16_t crc = Crc16(data, size - 2);
    return data[size - 2] == (crc & 0xFFu) && data[size - 1] == (crc >> 8);
}

// The pdu pointer refers to the caller's buffer, so the PDU must be copied before those bytes are
// shifted out. The 3 bytes taken off are unit and CRC.
ScanOutcome RequestOf(const std::uint8_t* data, std::size_t length)
{
    ScanOutcome out;
    out.kind = ScanOutcome::Request;
    out.consumed = length;
    out.unit = data[0];
    out.pdu = data + 1;
    out.pduSize = length - 3;
    return out;
}

} // namespace

// kUnknown: a function whose length we cannot tell; kNeedMore: not enough
// bytes to tell yet; otherwise the frame length including unit and CRC.
std::size_t RtuFramer::ExpectedLength(const std::uint8_t* data, std::size_t size, const DataTables& tables)
{
    // Reads the function code, so the caller must have at least 2 bytes.
    switch (data[1]) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5: return 8;
    case 6: {
        if (!tables.daniel)
            return 8;
        if (size < 4)
            return kNeedMore;
        const auto address = static_cast<std::uint16_t>(data[2] << 8 | data[3]);
        // A 32-bit register takes 4 value bytes; a 16-bit value is allowed too.
        if (tables.IsWide(address) && !(size >= 8 && CrcHolds(data, 8)))
            return 10;
        return 8;
    }
    case 15:
    // Seven bytes up to and including the byte count, plus the CRC, make 9. Writing two registers
    // has byte count 4, so 13 bytes.
    case 16: return size < 7 ? kNeedMore : 9u + data[6];
    case 22: return 10;
    case 23: return size < 11 ? kNeedMore : 13u + data[10];
    default: return kUnknown;
    }
}

ScanOutcome RtuFramer::Scan(const std::uint8_t* data, std::size_t size, const DataTables& tables)
{
    ScanOutcome out;
    if (size < 2)
        return out;
    const std::size_t length = ExpectedLength(data, size, tables);
    // An unknown function and an incomplete frame look the same to the caller. A garbled byte
    // count can ask for up to 268 bytes, and then line silence has to settle it.
    if (length == kUnknown || length == kNeedMore || size < length)
        return out;
    if (CrcHolds(data, length))
        return RequestOf(data, length);
    // Noise or a damaged frame: slide one byte and look again.
    out.kind = ScanOutcome::Skip;
    out.consumed = 1;
    return out;
}

ScanOutcome RtuFramer::Flush(const std::uint8_t* data, std::size_t size, const DataTables& tables)
{
    const ScanOutcome found = Scan(data, size, tables);
    if (found.kind != ScanOutcome::NeedMore)
        return found;
    // 256 is one unit byte, the largest PDU of 253 and two CRC bytes.
    if (size >= 4 && size <= 256 && CrcHolds(data, size))
        return RequestOf(data, size);
    ScanOutcome out;
    out.kind = ScanOutcome::Skip;
    out.consumed = 1;
    return out;
}

std::size_t RtuFramer::Wrap(std::uint8_t unit, const std::uint8_t* pdu, std::size_t pduSize, const Faults& faults,
                            std::uint8_t* out)
{
    out[0] = unit;
    std::memcpy(out + 1, pdu, pduSize);
    std::uint16_t crc = Crc16(out, pduSize + 1);
    // The mask has bits set in both halves, so both CRC bytes come out wrong.
    if (faults.Has(FaultKind::Crc))
        crc ^= 0x5AA5;
    out[pduSize + 1] = static_cast<std::uint8_t>(crc);
    out[pduSize + 2] = static_cast<std::uint8_t>(crc >> 8);
    return pduSize + 3;
}

} // namespace kvsim
