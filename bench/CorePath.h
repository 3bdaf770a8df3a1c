// Hook for contenders that go through the program's own connection objects
// (documents polling through their connection and its queue) rather than
// through the library alone. They join the same scenarios, and so the same
// interleaved rounds, as the library-level contenders.
#pragma once

#include "RoundRunner.h"

namespace kvbench {

void AddCorePathContenders(std::vector<Scenario> &scenarios, const Target &target);

}  // namespace kvbench
