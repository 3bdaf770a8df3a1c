#pragma once
#include <cstddef>
#include <cstdint>

namespace kvsim {

// CRC-16 of the serial line (polynomial 0xA001, start 0xFFFF); sent low byte first.
std::uint16_t Crc16(const std::uint8_t* data, std::size_t size);

// Longitudinal redundancy check of ASCII mode: two's complement of the byte sum.
std::uint8_t Lrc(const std::uint8_t* data, std::size_t size);

} // namespace kvsim
