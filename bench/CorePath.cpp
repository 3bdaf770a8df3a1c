#include "CorePath.h"

namespace kvbench {

// Nothing yet. A contender added here appends itself to the scenario it
// measures (find it by key: "tcp1", "tcp64", "rtu"), with its own key, and
// may add a ratio pair such as {"core", "tarquel"} so the cost of the
// program's own layers shows as a figure beside the library's.
void AddCorePathContenders(std::vector<Scenario> &, const Target &) {}

}  // namespace kvbench
