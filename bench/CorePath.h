// Hook for contenders that go through the program's own connection objects
// (documents polling through their connection and its queue) rather than
// through the library alone. They join the same scenarios, and so the same
// interleaved rounds, as the library-level contenders.
#pragma once

#include "RoundRunner.h"

#include <set>
#include <string>

namespace kvbench {

// wanted: the --contenders set (a core contender joins only when named there);
// links: the link count of the many-links scenario.
void AddCorePathContenders(std::vector<Scenario>& scenarios, const Target& target, const std::set<std::string>& wanted,
                           int links);

} // namespace kvbench
