#pragma once
#include <cstddef>
#include <cstdint>

#include "Frame.h"

namespace kvsim {

struct Faults;

// ASCII frames: ':' then unit, PDU and LRC as hex digit pairs, then CR LF.
class AsciiFramer
{
public:
    static constexpr std::size_t kMaxBinary = 256;
    // Longest ASCII frame: ':' + hex of 256 bytes + CR LF, plus room for a ':' fault.
    static constexpr std::size_t kMaxText = 1 + 2 * kMaxBinary + 2 + 1;

    // Decoded bytes go to scratch (kMaxBinary bytes); the outcome's pdu points there.
    static ScanOutcome Scan(const std::uint8_t* data, std::size_t size, std::uint8_t* scratch);
    // out must hold kMaxText bytes.
    static std::size_t Wrap(std::uint8_t unit, const std::uint8_t* pdu, std::size_t pduSize, const Faults& faults,
                            std::uint8_t* out);
};

} // namespace kvsim
