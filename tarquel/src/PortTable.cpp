/*
 * Maps COM numbers to device paths. A path stored by Set wins; otherwise Get scans /dev through
 * Discover and takes the device at that position. The stored paths are shared by the whole process
 * and are only touched under TableMutex, while the scan runs afresh on each such lookup and keeps
 * no state.
 */
#include "PortTable.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace tarquel {

namespace fs = std::filesystem;

namespace {

std::mutex& TableMutex()
{
    static std::mutex m;
    return m;
}

std::array<std::string, PortTable::kPorts>& Table()
{
    static std::array<std::string, PortTable::kPorts> table;
    return table;
}

// A directory that is missing or cannot be read gives an empty list, and an error halfway keeps
// what was found so far; nothing is thrown.
std::vector<std::string> Matching(const fs::path& dir, const std::string& prefix)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (prefix.empty() || name.rfind(prefix, 0) == 0)
            found.push_back(it->path().string());
    }
    // ttyS2 before ttyS10
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return found;
}

} // namespace

bool PortTable::IsRealUart(const std::string& device)
{
    // The kernel creates ttyS0..31 whether or not a UART sits behind them.
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    serial_struct info{};
    // A port that cannot be opened, for instance for lack of permission, does not count as real
    // either.
    const bool real = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return real;
}

std::vector<std::string> PortTable::Discover()
{
    std::vector<std::string> devices;
    std::vector<std::string> seen; // canonical paths, so a by-id link and its ttyUSB count once
    auto add = [&](const std::string& path) {
        std::error_code ec;
        const std::string canon = fs::canonical(path, ec).string();
        if (ec || std::find(seen.begin(), seen.end(), canon) != seen.end())
            return;
        seen.push_back(canon);
        devices.push_back(path);
    };
    // The by-id links go first, so a USB adapter is listed under that name and its ttyUSB path is
    // then dropped as a duplicate.
    for (const auto& p : Matching("/dev/serial/by-id", ""))
        add(p);
    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (const auto& p : Matching("/dev", prefix))
            add(p);
    for (const auto& p : Matching("/dev", "ttyS"))
        if (IsRealUart(p))
            add(p);
    return devices;
}

bool PortTable::Set(int comPort, const std::string& device)
{
    if (comPort < 1 || comPort > kPorts)
        return false;
    std::lock_guard lock(TableMutex());
    // An empty device clears the entry, and Get falls back to discovery.
    Table()[comPort - 1] = device;
    return true;
}

std::string PortTable::Get(int comPort)
{
    if (comPort < 1 || comPort > kPorts)
        return {};
    {
        std::lock_guard lock(TableMutex());
        if (!Table()[comPort - 1].empty())
            return Table()[comPort - 1];
    }
    const auto found = Discover();
    // Counts all devices found, whatever other entries hold: with two devices, COM 2 gets found[1]
    // and COM 3 an empty string.
    return static_cast<size_t>(comPort) <= found.size() ? found[comPort - 1] : std::string();
}

} // namespace tarquel
