#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "DataTables.h"
#include "FaultPlan.h"
#include "PduHandler.h"
#include "Responder.h"

namespace kvsim {

struct SimOptions;

// State shared by every link of one simulator: the tables, the fault rules,
// the counters. Touched only from the I/O thread.
class SimContext
{
public:
    explicit SimContext(const SimOptions& options);
    SimContext(const SimContext&) = delete;
    SimContext& operator=(const SimContext&) = delete;

    DataTables tables;
    PduHandler handler{tables};
    Responder responder{handler};
    FaultPlan faults;

    int unit = -1;
    bool quiet = false;
    unsigned silenceMs = 50;
    std::string modemAnswer = "CONNECT 9600";

    std::uint64_t requests = 0;
    std::uint64_t linksOpened = 0;
    std::uint64_t linksOpen = 0;

    // Called by the control port's "shutdown".
    std::function<void()> stop;

    bool AcceptsUnit(std::uint8_t requestUnit) const { return unit < 0 || requestUnit == unit; }
    std::uint32_t Random();
    void Log(const std::string& line) const;

private:
    std::uint32_t random_ = 0x2545F491u;
};

} // namespace kvsim
