#include "DataTables.h"

#include <bit>
#include <cmath>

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

} // namespace kvsim
