#pragma once

#include <cstdint>

class CModbusMsg;

// The number a register-family item or a trend pen takes from the data words
// of its last reply, by its value format (0 to 12; anything else counts as 0).
// All arithmetic is single precision, as the items have always done it.
namespace ItemValue {
inline constexpr int32_t kFormatCount = 13;

struct Scaling
{
    int32_t format = 0;
    float scaledLow = 0.0f;
    float scaledHigh = 100.0f;
    int32_t rawLow = 0;
    int32_t rawHigh = 65535;
};

float Scaled(const CModbusMsg& reply, const Scaling& scaling);
// Data words a poll of this format needs: 4 for doubles, 2 for floats and
// longs, 1 otherwise.
uint16_t QuantityFor(int32_t format);
} // namespace ItemValue
