/*
 * Converts 32- and 64-bit values to and from runs of 16-bit registers, with register order and the
 * byte order inside each register chosen separately. Two lookups derive those choices from a
 * display format; each Split and its Join undo each other when given the same flags. Floats and
 * doubles take part as raw bit patterns.
 */
#include "writes/RegisterOrder.h"

#include "scan/ValueFormat.h"

#include <cstring>

namespace RegisterOrder {
namespace {
uint16_t Swapped(uint16_t word, bool swap)
{
    // The cast drops what the shift pushes above bit 15: 0x1234 becomes 0x3412.
    return swap ? static_cast<uint16_t>((word << 8) | (word >> 8)) : word;
}
} // namespace

bool MostSignificantFirst(int displayFormat)
{
    const FormatInfo* f = FindFormat(displayFormat);
    // An unknown format, or one that fills a single register, gives false.
    return f && f->registers > 1 && !f->order.lowRegisterFirst;
}

bool BytesSwapped(int displayFormat)
{
    const FormatInfo* f = FindFormat(displayFormat);
    return f && f->order.swapBytes;
}

void Split32(uint32_t value, bool msrf, uint16_t* words, bool swapBytes)
{
    const auto low = Swapped(static_cast<uint16_t>(value & 0xFFFF), swapBytes);
    const auto high = Swapped(static_cast<uint16_t>(value >> 16), swapBytes);
    // 0x12345678 gives 0x1234, 0x5678 with msrf and 0x5678, 0x1234 without.
    words[0] = msrf ? high : low;
    words[1] = msrf ? low : high;
}

uint32_t Join32(const uint16_t* words, bool msrf, bool swapBytes)
{
    const uint32_t first = Swapped(words[0], swapBytes);
    const uint32_t second = Swapped(words[1], swapBytes);
    return msrf ? (first << 16) | second : (second << 16) | first;
}

void Split64(uint64_t value, bool msrf, uint16_t* words, bool swapBytes)
{
    for (int k = 0; k < 4; ++k) {
        const auto quarter = static_cast<uint16_t>(value >> (16 * k)); // k = 0: bits 0-15
        words[msrf ? 3 - k : k] = Swapped(quarter, swapBytes);
    }
}

uint64_t Join64(const uint16_t* words, bool msrf, bool swapBytes)
{
    uint64_t value = 0;
    // Widened to 64 bits before the shift, which reaches 48.
    for (int k = 0; k < 4; ++k)
        value |= uint64_t{Swapped(words[msrf ? 3 - k : k], swapBytes)} << (16 * k);
    return value;
}

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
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
