#pragma once
#include <cstddef>
#include <cstdint>

namespace tarquel {

// The two checksums of the Modbus serial line. Public: the program builds
// frames of its own (raw messages, sample traffic) with the same routines.
class Checksum
{
public:
    // CRC-16 (poly 0xA001, init 0xFFFF); on the wire low byte first.
    static uint16_t Crc16(const uint8_t* data, size_t len);
    // Two's complement of the byte sum of the binary (not hex) content.
    static uint8_t Lrc(const uint8_t* data, size_t len);
};

} // namespace tarquel
