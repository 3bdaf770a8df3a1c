/*
 * Splits 32- and 64-bit values into 16-bit registers, joins them again, and reinterprets
 * floating-point numbers as raw bits. Split and Join are inverses as long as both get the same
 * msrf, which MostSignificantFirst derives from the display format. Callers supply arrays of at
 * least two words for the 32-bit functions and four for the 64-bit ones.
 */
#include "writes/RegisterOrder.h"

#include "scan/ValueFormat.h"

#include <cstring>

namespace RegisterOrder {

bool MostSignificantFirst(int displayFormat)
{
    return displayFormat == DisplayFormat::FloatMsrf || displayFormat == DisplayFormat::DoubleMsrf ||
           displayFormat == DisplayFormat::LongMsrf || displayFormat == DisplayFormat::ULongMsrf;
}

void Split32(uint32_t value, bool msrf, uint16_t* words)
{
    const auto low = static_cast<uint16_t>(value & 0xFFFF);
    const auto high = static_cast<uint16_t>(value >> 16);
    // 0x12345678 is stored as 0x1234, 0x5678 with msrf and as 0x5678, 0x1234 without.
    words[0] = msrf ? high : low;
    words[1] = msrf ? low : high;
}

uint32_t Join32(const uint16_t* words, bool msrf)
{
    const uint32_t first = words[0];
    const uint32_t second = words[1];
    return msrf ? (first << 16) | second : (second << 16) | first;
}

void Split64(uint64_t value, bool msrf, uint16_t* words)
{
    for (int k = 0; k < 4; ++k) {
        const auto quarter = static_cast<uint16_t>(value >> (16 * k)); // k = 0: bits 0-15
        // With msrf the index is mirrored, so the lowest 16 bits land in words[3]. Join64 uses the
        // same mapping.
        words[msrf ? 3 - k : k] = quarter;
    }
}

uint64_t Join64(const uint16_t* words, bool msrf)
{
    uint64_t value = 0;
    for (int k = 0; k < 4; ++k)
        value |= uint64_t{words[msrf ? 3 - k : k]} << (16 * k);
    return value;
}

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    // Copying bytes keeps the bit pattern, where a cast would convert the number: 1.0 gives
    // 0x3F800000, not 1. A pointer cast would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float BitsFloat(uint32_t bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

uint64_t DoubleBits(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double BitsDouble(uint64_t bits)
{
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace RegisterOrder
