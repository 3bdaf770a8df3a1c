#pragma once
#include <cstdint>
#include <vector>

namespace kvsim {

// The four Modbus point tables, indexed by wire address (user address - 1),
// plus the 32-bit registers of DANIEL/ENRON/OMNI devices. In that mode the
// holding and input registers at user addresses 5001-5999 are 32-bit integers
// and those above 7000 are 32-bit floats; both live in the wide tables, again
// indexed by wire address, so one table serves both areas.
class DataTables
{
public:
    static constexpr std::size_t kPoints = 65536;

    DataTables();

    std::vector<std::uint8_t> coils;
    std::vector<std::uint8_t> inputs;
    std::vector<std::uint16_t> holding;
    std::vector<std::uint16_t> inputRegs;
    std::vector<std::uint32_t> holdingWide;
    std::vector<std::uint32_t> inputWide;

    bool daniel = false;

    // True when a register at this wire address is 32 bits wide.
    bool IsWide(std::uint16_t wireAddress) const;
    static bool IsFloatArea(std::uint16_t wireAddress) { return wireAddress >= 7000; }

    // Known values in every byte order from holding and input register 1001
    // on (wire address 1000); the layout is in the read-me.
    static constexpr std::uint16_t kByteOrdersWire = 1000;
    void FillByteOrders();

    // Advances the moving demo values; elapsedMs counts from the start.
    void DemoTick(std::uint64_t elapsedMs);

private:
    std::uint32_t counter_ = 0;
};

} // namespace kvsim
