/*
 * Keeps a process-wide list of name and device pairs, addressed by the position Add returns. One
 * mutex guards every access, and lookups copy the string out so that nothing refers to the list
 * after the lock is gone.
 */
#include "LineTable.h"

#include <mutex>
#include <utility>
#include <vector>

namespace tarquel {

namespace {
// Built on first use, so it is ready even for calls made during static initialisation.
std::mutex& LinesMutex()
{
    static std::mutex m;
    return m;
}
std::vector<std::pair<std::string, std::string>>& Lines()
{
    static std::vector<std::pair<std::string, std::string>> lines;
    return lines;
}
} // namespace

void LineTable::Clear()
{
    std::lock_guard lock(LinesMutex());
    Lines().clear();
}

int LineTable::Add(const std::string& name, const std::string& device)
{
    std::lock_guard lock(LinesMutex());
    Lines().emplace_back(name, device);
    // The first line gets 0; indexes hold until Clear.
    return static_cast<int>(Lines().size()) - 1;
}

int LineTable::Count()
{
    std::lock_guard lock(LinesMutex());
    return static_cast<int>(Lines().size());
}

bool LineTable::Name(int index, std::string& name)
{
    std::lock_guard lock(LinesMutex());
    // Checked under the lock because Clear may have run since the caller's Count.
    if (index < 0 || index >= static_cast<int>(Lines().size()))
        return false;
    name = Lines()[static_cast<size_t>(index)].first;
    return true;
}

bool LineTable::Device(int index, std::string& device)
{
    std::lock_guard lock(LinesMutex());
    if (index < 0 || index >= static_cast<int>(Lines().size()))
        return false;
    device = Lines()[static_cast<size_t>(index)].second;
    return true;
}

} // namespace tarquel
