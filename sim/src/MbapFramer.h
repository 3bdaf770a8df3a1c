#pragma once
#include <cstddef>
#include <cstdint>

#include "Frame.h"

namespace kvsim {

struct Faults;

// Modbus/TCP application header: transaction id, protocol id 0, length of
// unit + PDU, unit.
class MbapFramer
{
public:
    static ScanOutcome Scan(const std::uint8_t* data, std::size_t size);
    // out must hold 7 + pduSize bytes.
    static std::size_t Wrap(std::uint8_t unit, std::uint16_t tid, const std::uint8_t* pdu, std::size_t pduSize,
                            const Faults& faults, std::uint8_t* out);
};

} // namespace kvsim
