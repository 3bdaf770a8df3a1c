#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvsim {

enum class FaultKind : std::uint8_t
{
    Delay,         // reply after value ms
    Late,          // reply after value ms, meant to exceed the master's timeout
    NoReply,       // swallow the request
    Drop,          // close the link instead of replying (modem: hang up)
    Reset,         // close a TCP link with SO_LINGER 0 (RST)
    Crc,           // corrupt CRC (RTU) or LRC (ASCII)
    Unit,          // reply from another unit (value, default unit + 1)
    Address,       // echo another address; reads answer from address + 1
    Quantity,      // echo another quantity; reads return one point more
    Function,      // reply with another function code (value, default function + 1)
    Exception,     // exception reply with code value (default 4; any byte, e.g. 0x20)
    BadException,  // exception reply without its code byte
    Partial,       // send only the first value bytes of the frame
    GarbageBefore, // value random bytes before the frame
    GarbageAfter,  // value random bytes after the frame
    Trickle,       // one byte at a time, value ms apart
    Tid,           // MBAP transaction id + value
    Pid,           // MBAP protocol id = value
    Length,        // MBAP length field = value
    Double,        // the reply twice in one write
    ByteCount,     // byte count + 1, data unchanged
    ByteCountBig,  // byte count = value (>= 128), data padded with zeros to match
    NonHex,        // ASCII: a non-hex character in the frame
    Colon,         // ASCII: ':' in the middle of the frame
    EchoValue,     // write echo carries another value
    TelnetSb,      // TelNet: IAC SB before the reply, a subnegotiation that never ends
    Count
};

constexpr std::size_t kFaultKinds = static_cast<std::size_t>(FaultKind::Count);

// The faults that apply to one request, with their values.
struct Faults
{
    std::uint32_t mask = 0;
    std::array<int, kFaultKinds> value{};

    bool Has(FaultKind kind) const { return mask & (1u << static_cast<unsigned>(kind)); }
    int Value(FaultKind kind) const { return value[static_cast<std::size_t>(kind)]; }
    bool Any() const { return mask != 0; }
};

// The fault rules in force. Each rule applies to every request, to every Nth,
// or to the next K (then it is removed). Used from one thread only.
class FaultPlan
{
public:
    // Adds a rule from text like "crc next=3", "kind=delay value=200 every=5".
    // Returns an error text, empty on success.
    std::string Add(std::string_view ruleText);
    void Clear() { rules_.clear(); }
    // Picks the faults of the next request and advances the counters.
    Faults Draw();
    // One line per rule, as accepted by Add.
    std::string List() const;
    bool Empty() const { return rules_.empty(); }

    static const char* Name(FaultKind kind);
    static std::string KindNames();

private:
    enum class Scope : std::uint8_t
    {
        Always,
        Every,
        Next
    };
    struct Rule
    {
        FaultKind kind;
        int value;
        Scope scope;
        std::uint32_t n;
        std::uint32_t seen;
    };

    std::vector<Rule> rules_;
};

} // namespace kvsim
