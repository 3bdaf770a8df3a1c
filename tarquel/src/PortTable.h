#pragma once
#include <string>
#include <vector>

namespace tarquel {

// COM 1..32 -> device path. Unset entries take the n-th serial device found.
class PortTable
{
public:
    static constexpr int kPorts = 32;
    static bool Set(int comPort, const std::string& device);
    static std::string Get(int comPort);
    // Serial devices that exist, in the order COM numbers are given out.
    static std::vector<std::string> Discover();

private:
    static bool IsRealUart(const std::string& device);
};

} // namespace tarquel
