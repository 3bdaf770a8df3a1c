// Built instead of CorePath.cpp when Qt (and so the program's core) is not
// there: the library-level contenders run alone.
#include "CorePath.h"

namespace kvbench {

void AddCorePathContenders(std::vector<Scenario>&, const Target&, const std::set<std::string>&, int) {}

} // namespace kvbench
