#pragma once
#include <cstddef>
#include <cstdint>

#include "Frame.h"

namespace kvsim {

class DataTables;
struct Faults;

// RTU frames: unit, PDU, CRC low byte first. A request's length follows from
// its function code and byte count, so a frame is taken as soon as it is
// complete; bytes of unknown functions wait for line silence (Flush).
class RtuFramer
{
public:
    static ScanOutcome Scan(const std::uint8_t* data, std::size_t size, const DataTables& tables);
    // After line silence: a known frame, else the whole buffer as one frame if
    // its CRC holds, else drop one byte (the caller repeats until it is empty).
    static ScanOutcome Flush(const std::uint8_t* data, std::size_t size, const DataTables& tables);
    // out must hold pduSize + 3 bytes.
    static std::size_t Wrap(std::uint8_t unit, const std::uint8_t* pdu, std::size_t pduSize, const Faults& faults,
                            std::uint8_t* out);

private:
    static std::size_t ExpectedLength(const std::uint8_t* data, std::size_t size, const DataTables& tables);
};

} // namespace kvsim
