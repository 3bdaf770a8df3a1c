/*
 * Adds up the per-link counters with relaxed loads while the links keep counting, and provides the
 * sleeping default for letting time pass.
 */
#include "LoadGenerator.h"

#include <chrono>
#include <thread>

namespace kvbench {

Counts CounterSet::Sum() const
{
    Counts sum;
    for (const LinkCounter& c : counters_) {
        sum.done += c.done.load(std::memory_order_relaxed);
        sum.failed += c.failed.load(std::memory_order_relaxed);
    }
    return sum;
}

void LoadGenerator::Wait(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace kvbench
