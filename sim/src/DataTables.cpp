#include "DataTables.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

namespace kvsim {

DataTables::DataTables()
    : coils(kPoints), inputs(kPoints), holding(kPoints), inputRegs(kPoints), holdingWide(kPoints), inputWide(kPoints)
{
}

bool DataTables::IsWide(std::uint16_t wireAddress) const
{
    if (!daniel)
        return false;
    return (wireAddress >= 5000 && wireAddress <= 5998) || wireAddress >= 7000;
}

// Register 1 ramps 0..999, register 2 is a sine (-1000..1000 as int16),
// register 3 counts the ticks; the same in input and holding registers so that
// a poll of either table shows movement. Coil/input 1 toggle every second.
void DataTables::DemoTick(std::uint64_t elapsedMs)
{
    ++counter_;
    const auto ramp = static_cast<std::uint16_t>((elapsedMs / 100) % 1000);
    const double phase = static_cast<double>(elapsedMs % 10000) / 10000.0 * 2.0 * 3.14159265358979;
    const auto sine = static_cast<std::int16_t>(std::lround(std::sin(phase) * 1000.0));
    const auto count = static_cast<std::uint16_t>(counter_);
    for (auto* table : {&holding, &inputRegs}) {
        (*table)[0] = ramp;
        (*table)[1] = static_cast<std::uint16_t>(sine);
        (*table)[2] = count;
    }
    const std::uint8_t blink = (elapsedMs / 1000) % 2 ? 1 : 0;
    coils[0] = blink;
    inputs[0] = blink;
    const float wave = static_cast<float>(std::sin(phase) * 100.0);
    for (auto* table : {&holdingWide, &inputWide}) {
        (*table)[5000] = counter_;
        (*table)[7000] = std::bit_cast<std::uint32_t>(wave);
    }
}

namespace {
// The registers of a value of `bytes` bytes laid out as the order's letters say
// (A is the most significant byte): "BADC" puts B in the high half of the
// first register and A in its low half.
void Lay(std::vector<std::uint16_t>& table, std::size_t at, std::uint64_t bits, std::string_view order)
{
    const std::size_t bytes = order.size();
    const auto byte = [&](char letter) {
        return static_cast<std::uint16_t>((bits >> (8 * (bytes - 1 - static_cast<std::size_t>(letter - 'A')))) & 0xFF);
    };
    for (std::size_t k = 0; k < bytes; k += 2)
        table[at + k / 2] = static_cast<std::uint16_t>(byte(order[k]) << 8 | byte(order[k + 1]));
}

void Text(std::vector<std::uint16_t>& table, std::size_t at, std::string_view text, bool swapped)
{
    for (std::size_t k = 0; k < text.size(); k += 2) {
        const auto first = static_cast<std::uint8_t>(text[k]);
        const auto second = static_cast<std::uint8_t>(k + 1 < text.size() ? text[k + 1] : '\0');
        table[at + k / 2] =
            swapped ? static_cast<std::uint16_t>(second << 8 | first) : static_cast<std::uint16_t>(first << 8 | second);
    }
}
} // namespace

// Per kind ten registers apart (twenty for 64-bit values), in the orders
// ABCD, CDAB, BADC, DCBA (ABCDEFGH, GHEFCDAB, BADCFEHG, HGFEDCBA).
void DataTables::FillByteOrders()
{
    constexpr std::string_view k32[] = {"ABCD", "CDAB", "BADC", "DCBA"};
    constexpr std::string_view k64[] = {"ABCDEFGH", "GHEFCDAB", "BADCFEHG", "HGFEDCBA"};
    const std::uint64_t float32 = std::bit_cast<std::uint32_t>(123.456f);
    const std::uint64_t int32 = static_cast<std::uint32_t>(-123456789);
    const std::uint64_t uint32 = 3000000000u;
    const std::uint64_t double64 = std::bit_cast<std::uint64_t>(123456.789);
    const std::uint64_t int64 = static_cast<std::uint64_t>(-1234567890123456789LL);
    const std::uint64_t uint64 = 12345678901234567890ULL;
    for (auto* table : {&holding, &inputRegs}) {
        const std::size_t base = kByteOrdersWire;
        for (std::size_t o = 0; o < 4; ++o) {
            Lay(*table, base + 0 + 2 * o, float32, k32[o]);
            Lay(*table, base + 10 + 2 * o, int32, k32[o]);
            Lay(*table, base + 20 + 2 * o, uint32, k32[o]);
            Lay(*table, base + 30 + 4 * o, double64, k64[o]);
            Lay(*table, base + 50 + 4 * o, int64, k64[o]);
            Lay(*table, base + 70 + 4 * o, uint64, k64[o]);
        }
        Text(*table, base + 90, "KESTROV64 SN-0042", false);
        Text(*table, base + 100, "KESTROV64 SN-0042", true);
    }
}

} // namespace kvsim
