#include "LoadGenerator.h"

namespace kvbench {

Counts CounterSet::Sum() const
{
    Counts sum;
    for (const LinkCounter &c : counters_) {
        sum.done += c.done.load(std::memory_order_relaxed);
        sum.failed += c.failed.load(std::memory_order_relaxed);
    }
    return sum;
}

}  // namespace kvbench
