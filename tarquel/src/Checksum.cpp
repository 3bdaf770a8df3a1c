/*
 * Computes both checksums without tables or kept state; empty input gives 0xFFFF and 0.
 */
#include "Checksum.h"

namespace tarquel {

uint16_t Checksum::Crc16(const uint8_t* data, size_t len)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

uint8_t Checksum::Lrc(const uint8_t* data, size_t len)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < len; ++i)
        sum = static_cast<uint8_t>(sum + data[i]);
    // Bytes 01 03 sum to 4 and give 0xFC, so data plus LRC is 0 modulo 256.
    return static_cast<uint8_t>(-sum);
}

} // namespace tarquel
