#pragma once
#include <string>

namespace tarquel {

// Modem lines: the name shown to the user and the serial device of the modem.
class LineTable
{
public:
    static void Clear();
    static int Add(const std::string& name, const std::string& device);
    static int Count();
    static bool Name(int index, std::string& name);
    static bool Device(int index, std::string& device);
};

} // namespace tarquel
