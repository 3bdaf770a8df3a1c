/*
 * Fills the state the links share from the parsed options, and supplies its random numbers and its
 * stderr log lines.
 */
#include "SimContext.h"

#include <cstdio>

#include "SimOptions.h"

namespace kvsim {

SimContext::SimContext(const SimOptions& options)
    : unit(options.unit), quiet(options.quiet), silenceMs(options.silenceMs), modemAnswer(options.modemAnswer)
{
    tables.daniel = options.daniel;
    if (options.byteOrders)
        tables.FillByteOrders();
}

std::uint32_t SimContext::Random()
{
    // Each xorshift step can be undone, so the nonzero seed never turns into zero, where the
    // sequence would stick.
    random_ ^= random_ << 13;
    random_ ^= random_ >> 17;
    random_ ^= random_ << 5;
    return random_;
}

void SimContext::Log(const std::string& line) const
{
    if (quiet)
        return;
    std::fprintf(stderr, "kvsim: %s\n", line.c_str());
}

} // namespace kvsim
