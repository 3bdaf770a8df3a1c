#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kvsim {

class SimContext;

// The control language of kvsim, one command per line; the answer is one
// line starting with "ok" or "error". Used by tests and benches to switch
// faults and to set or read points while masters are connected.
class ControlInterpreter
{
public:
    explicit ControlInterpreter(SimContext& ctx) : ctx_(ctx) {}

    // Answer without the line end. Sets quit when the client said "quit".
    std::string Execute(std::string_view line, bool& quit);

private:
    std::string Fault(std::string_view rest);
    std::string Set(const std::vector<std::string_view>& words);
    std::string Get(const std::vector<std::string_view>& words);
    std::string Unit(const std::vector<std::string_view>& words);
    std::string Stats() const;

    SimContext& ctx_;
};

} // namespace kvsim
