#pragma once

#include <cstdint>

// How 32- and 64-bit values lie in consecutive 16-bit registers. Formats 3, 8
// and 10 (and 5 for doubles) put the least significant register first; 4, 9,
// 11 (and 6) the most significant. The same order assembles a value shown in
// a write dialog and splits the value written back.
namespace RegisterOrder {
// True for the display formats whose first register holds the high half.
bool MostSignificantFirst(int displayFormat);
// True for the formats that hold each register's two bytes low byte first
// (BADC, DCBA and their 64-bit kin, swapped text).
bool BytesSwapped(int displayFormat);

// swapBytes: each register holds its bytes low byte first.
void Split32(uint32_t value, bool msrf, uint16_t* words, bool swapBytes = false);
uint32_t Join32(const uint16_t* words, bool msrf, bool swapBytes = false);
void Split64(uint64_t value, bool msrf, uint16_t* words, bool swapBytes = false);
uint64_t Join64(const uint16_t* words, bool msrf, bool swapBytes = false);

uint32_t FloatBits(float value);
float BitsFloat(uint32_t bits);
uint64_t DoubleBits(double value);
double BitsDouble(uint64_t bits);
} // namespace RegisterOrder
