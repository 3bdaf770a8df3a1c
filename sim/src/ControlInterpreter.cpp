/*
 * Turns one text command into an action on the shared SimContext and a one-line answer. Execute
 * trims the line, splits it into words and picks a method by the first one; fault rules go to
 * ctx_.faults as raw text, while points are read and written straight in ctx_.tables. Addresses in
 * commands are 1-based and become 0-based wire addresses before a table is indexed. The
 * interpreter holds no state of its own beyond the context reference, so clients that share the
 * context see each other's changes.
 */
#include "ControlInterpreter.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "SimContext.h"

namespace kvsim {
namespace {

enum class Table
{
    Coils,
    Inputs,
    Holding,
    InputRegs,
    None
};

// The match is case-sensitive, and None makes Set and Get answer with their usage text.
Table TableOf(std::string_view name)
{
    if (name == "co" || name == "coil" || name == "coils")
        return Table::Coils;
    if (name == "di" || name == "input" || name == "inputs")
        return Table::Inputs;
    if (name == "hr" || name == "holding")
        return Table::Holding;
    if (name == "ir" || name == "inputreg" || name == "inputregs")
        return Table::InputRegs;
    return Table::None;
}

// Runs of blanks and tabs count as one separator, so no word is empty. The words are views into
// line and stay valid only as long as the caller's text does.
std::vector<std::string_view> Words(std::string_view line)
{
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t')
            ++j;
        if (j > i)
            words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

// Base 0 accepts decimal, hex with 0x and octal with a leading 0, so "010" is 8. The whole text
// must be used up. strtoll does not reset errno on success, so it is cleared first and then shows
// values beyond long long. The copy supplies the terminating zero that a string_view lacks.
bool ToLong(std::string_view text, long long& out)
{
    if (text.empty() || text.size() > 24)
        return false;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    out = std::strtoll(copy.c_str(), &end, 0);
    return errno == 0 && end && *end == '\0';
}

bool ToFloat(std::string_view text, float& out)
{
    if (text.empty() || text.size() > 40)
        return false;
    const std::string copy(text);
    char* end = nullptr;
    out = std::strtof(copy.c_str(), &end);
    return end && *end == '\0';
}

// ADDR is the 1-based point number; returns the wire address.
bool ToAddress(std::string_view text, std::uint16_t& wire)
{
    long long value = 0;
    // These limits keep the result in 0..65535: point 1 becomes wire 0 and point 65536 becomes
    // wire 65535, so the cast loses no bits.
    if (!ToLong(text, value) || value < 1 || value > 65536)
        return false;
    wire = static_cast<std::uint16_t>(value - 1);
    return true;
}

// wire only selects the format. Nine significant digits are enough to read a float back to the
// same value; integers come out signed, so raw 0xFFFFFFFF prints as -1.
std::string FormatWide(std::uint16_t wire, std::uint32_t raw)
{
    if (DataTables::IsFloatArea(wire)) {
        char text[48];
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(std::bit_cast<float>(raw)));
        return text;
    }
    return std::to_string(static_cast<std::int32_t>(raw));
}

} // namespace

std::string ControlInterpreter::Execute(std::string_view line, bool& quit)
{
    // The line end has to go first, because fault and modem use the raw text behind the verb and
    // not the split words.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
        line.remove_suffix(1);
    const auto words = Words(line);
    if (words.empty())
        return "error empty command";
    const auto& verb = words[0];
    // Add does its own splitting, so it gets the raw text. Only blanks or tabs can precede the
    // verb, so the first "fault" found is the verb itself.
    if (verb == "fault")
        return Fault(line.substr(line.find("fault") + 5));
    if (verb == "set")
        return Set(words);
    if (verb == "get")
        return Get(words);
    if (verb == "unit")
        return Unit(words);
    if (verb == "stats")
        return Stats();
    if (verb == "ping")
        return "ok";
    // The dial result may contain blanks, as in "CONNECT 9600", so it is cut from the line and not
    // taken from words. Without a text the command falls through to the unknown-command answer.
    if (verb == "modem" && words.size() >= 2) {
        std::string answer(line.substr(line.find("modem") + 5));
        answer.erase(0, answer.find_first_not_of(' '));
        ctx_.modemAnswer = answer;
        return "ok";
    }
    // This only raises the flag; ControlClient still sends the answer and closes the link
    // afterwards.
    if (verb == "quit") {
        quit = true;
        return "ok bye";
    }
    if (verb == "shutdown") {
        if (ctx_.stop)
            ctx_.stop();
        return "ok";
    }
    return "error unknown command '" + std::string(verb) +
           "' (fault, set, get, unit, modem, stats, ping, quit, shutdown)";
}

std::string ControlInterpreter::Fault(std::string_view rest)
{
    const auto words = Words(rest);
    if (words.size() == 1 && words[0] == "clear") {
        ctx_.faults.Clear();
        return "ok";
    }
    if (words.size() == 1 && words[0] == "list") {
        std::string list = ctx_.faults.List();
        // List ends each rule with a line feed, but an answer must stay on one line, so semicolons
        // take their place.
        for (auto& c : list) {
            if (c == '\n')
                c = ';';
        }
        return list.empty() ? "ok none" : "ok " + list;
    }
    // Anything but a lone "clear" or "list" is tried as a rule.
    const std::string error = ctx_.faults.Add(rest);
    return error.empty() ? "ok" : "error " + error;
}

std::string ControlInterpreter::Set(const std::vector<std::string_view>& words)
{
    std::uint16_t wire = 0;
    // Fewer than four words give None, and the test below then stops before it reads words[2].
    const Table table = words.size() >= 4 ? TableOf(words[1]) : Table::None;
    if (table == Table::None || !ToAddress(words[2], wire))
        return "error usage: set co|di|hr|ir ADDR VALUE...";
    // Checks the whole run before the first write. Address 65535 with two values gives 65534 + 2 =
    // 65536 and passes; a third value would be refused.
    if (wire + (words.size() - 3) > 65536)
        return "error range runs past 65536";
    auto& t = ctx_.tables;
    // The first address decides the width for the whole run, whatever area the later addresses lie
    // in.
    const bool wide = (table == Table::Holding || table == Table::InputRegs) && t.IsWide(wire);
    // Values are stored one by one as they pass their check, so an error in a later word leaves
    // the earlier points changed.
    for (std::size_t i = 3; i < words.size(); ++i) {
        const auto at = static_cast<std::uint16_t>(wire + (i - 3));
        long long value = 0;
        float real = 0;
        // The wide tables hold raw 32-bit patterns, so a float is stored by its bits and not
        // converted to an integer.
        if (wide && DataTables::IsFloatArea(wire)) {
            if (!ToFloat(words[i], real))
                return "error bad float '" + std::string(words[i]) + "'";
            (table == Table::Holding ? t.holdingWide : t.inputWide)[at] = std::bit_cast<std::uint32_t>(real);
            continue;
        }
        if (!ToLong(words[i], value))
            return "error bad value '" + std::string(words[i]) + "'";
        if (wide) {
            // The range takes signed and unsigned notation alike: -1 and 4294967295 store the same
            // bits.
            if (value < INT32_MIN || value > UINT32_MAX)
                return "error value out of 32-bit range";
            (table == Table::Holding ? t.holdingWide : t.inputWide)[at] = static_cast<std::uint32_t>(value);
        } else if (table == Table::Holding || table == Table::InputRegs) {
            if (value < -32768 || value > 65535)
                return "error value out of 16-bit range";
            (table == Table::Holding ? t.holding : t.inputRegs)[at] = static_cast<std::uint16_t>(value);
        } else {
            if (value != 0 && value != 1)
                return "error bit value must be 0 or 1";
            (table == Table::Coils ? t.coils : t.inputs)[at] = static_cast<std::uint8_t>(value);
        }
    }
    return "ok";
}

std::string ControlInterpreter::Get(const std::vector<std::string_view>& words)
{
    std::uint16_t wire = 0;
    const Table table = words.size() >= 3 ? TableOf(words[1]) : Table::None;
    long long count = 1;
    // The order of the tests matters: the table check guards words[2], and count keeps its preset
    // 1 when the fourth word is absent. count is known to be at most 2000 before it is added to
    // wire.
    if (table == Table::None || !ToAddress(words[2], wire) || (words.size() > 3 && !ToLong(words[3], count)) ||
        count < 1 || count > 2000 || wire + count > 65536) {
        return "error usage: get co|di|hr|ir ADDR [COUNT 1..2000]";
    }
    const auto& t = ctx_.tables;
    const bool wide = (table == Table::Holding || table == Table::InputRegs) && t.IsWide(wire);
    std::string answer = "ok";
    for (long long i = 0; i < count; ++i) {
        const auto at = static_cast<std::uint16_t>(wire + i);
        answer += ' ';
        // The format follows the start address, as the table does, so one answer does not mix
        // integers and floats.
        if (wide)
            answer += FormatWide(wire, (table == Table::Holding ? t.holdingWide : t.inputWide)[at]);
        else if (table == Table::Holding)
            answer += std::to_string(t.holding[at]);
        else if (table == Table::InputRegs)
            answer += std::to_string(t.inputRegs[at]);
        else
            answer += std::to_string((table == Table::Coils ? t.coils : t.inputs)[at]);
    }
    return answer;
}

std::string ControlInterpreter::Unit(const std::vector<std::string_view>& words)
{
    long long value = 0;
    // -1 means any unit; it cannot clash with a real one, since those are limited to 0..255.
    if (words.size() == 2 && words[1] == "any")
        ctx_.unit = -1;
    else if (words.size() == 2 && ToLong(words[1], value) && value >= 0 && value <= 255)
        ctx_.unit = static_cast<int>(value);
    else
        return "error usage: unit N|any";
    return "ok";
}

std::string ControlInterpreter::Stats() const
{
    return "ok requests=" + std::to_string(ctx_.requests) + " links=" + std::to_string(ctx_.linksOpen) +
           " opened=" + std::to_string(ctx_.linksOpened);
}

} // namespace kvsim
