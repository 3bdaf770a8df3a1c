/*
 * Turns rule text such as "crc next=3" into stored rules and, request by request, draws the set of
 * faults those rules yield. Add splits the text, looks the kind up in a name table and checks the
 * numbers before it stores a rule. Draw walks the rules in the order they were added, advances
 * their counters and drops the ones that are used up. The Faults it returns is a copy, so later
 * changes to the rules do not touch it.
 */
#include "FaultPlan.h"

#include <algorithm>
#include <cstdlib>

namespace kvsim {
namespace {

struct KindInfo
{
    const char* name;
    // Used by Add when the rule text gives no value.
    int defaultValue;
};

// Indexed by FaultKind, so the entries must stay in the order of the enum: FindKind casts the
// position of a name straight to the kind.
constexpr std::array<KindInfo, kFaultKinds> kKinds{{
    {"delay", 500},       {"late", 2000},
    {"noreply", 0},       {"drop", 0},
    {"reset", 0},         {"crc", 0},
    {"unit", -1},         {"address", 1},
    {"quantity", 1},      {"function", -1},
    {"exception", 4},     {"bad-exception", 0},
    {"partial", 3},       {"garbage-before", 4},
    {"garbage-after", 4}, {"trickle", 20},
    {"tid", 1},           {"pid", 1},
    {"length", 0},        {"double", 0},
    {"bytecount", 1},     {"bytecount-big", 130},
    {"nonhex", 0},        {"colon", 0},
    {"echo-value", 1},    {"telnet-sb", 0},
}};

// The whole token must be a number. Base 0 accepts decimal, hex ("0x20" is 32) and a leading 0 for
// octal ("010" is 8). A number too big for long comes back as its limit, which the range checks in
// Add then reject.
bool ParseNumber(std::string_view text, long& out)
{
    if (text.empty() || text.size() > 20)
        return false;
    // strtol needs a terminated string, which a view into the rule text is not.
    const std::string copy(text);
    char* end = nullptr;
    out = std::strtol(copy.c_str(), &end, 0);
    return end && *end == '\0';
}

bool FindKind(std::string_view name, FaultKind& kind)
{
    for (std::size_t i = 0; i < kKinds.size(); ++i) {
        if (name == kKinds[i].name) {
            kind = static_cast<FaultKind>(i);
            return true;
        }
    }
    return false;
}

// The tokens are views into ruleText and must not outlive it. Runs of separators give no empty
// tokens, so "crc, next=3" yields two.
std::vector<std::string_view> Split(std::string_view ruleText)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < ruleText.size()) {
        while (i < ruleText.size() && (ruleText[i] == ' ' || ruleText[i] == ',' || ruleText[i] == '\t'))
            ++i;
        std::size_t j = i;
        while (j < ruleText.size() && ruleText[j] != ' ' && ruleText[j] != ',' && ruleText[j] != '\t')
            ++j;
        if (j > i)
            tokens.push_back(ruleText.substr(i, j - i));
        i = j;
    }
    return tokens;
}

// These keys are synonyms: all of them set the one value of the rule, whatever its kind.
bool IsValueKey(std::string_view key)
{
    return key == "value" || key == "ms" || key == "code" || key == "bytes" || key == "gap" || key == "len" ||
           key == "n";
}

} // namespace

const char* FaultPlan::Name(FaultKind kind)
{
    return kKinds[static_cast<std::size_t>(kind)].name;
}

std::string FaultPlan::KindNames()
{
    std::string names;
    for (const auto& info : kKinds) {
        if (!names.empty())
            names += ' ';
        names += info.name;
    }
    return names;
}

std::string FaultPlan::Add(std::string_view ruleText)
{
    bool haveKind = false;
    Rule rule{FaultKind::Delay, 0, Scope::Always, 0, 0};
    bool haveValue = false;
    for (auto token : Split(ruleText)) {
        const auto eq = token.find('=');
        const auto key = eq == std::string_view::npos ? std::string_view{} : token.substr(0, eq);
        const auto arg = eq == std::string_view::npos ? token : token.substr(eq + 1);
        long number = 0;
        // The first bare word names the kind and a bare number after it is the value, as in
        // "quantity -8". A bare number before the kind falls through to the "unexpected" error.
        if (key == "kind" || (key.empty() && !haveKind && !ParseNumber(arg, number))) {
            if (!FindKind(arg, rule.kind))
                return "unknown fault kind '" + std::string(arg) + "'";
            haveKind = true;
        } else if (key == "next" || key == "every") {
            // A count of at least 1 keeps the modulo in Draw from dividing by zero.
            if (!ParseNumber(arg, number) || number < 1 || number > 1000000000) {
                return "bad count in '" + std::string(token) + "'";
            }
            rule.scope = key == "next" ? Scope::Next : Scope::Every;
            rule.n = static_cast<std::uint32_t>(number);
        } else if (IsValueKey(key) || (key.empty() && haveKind)) {
            if (!ParseNumber(arg, number) || number < -1000000000 || number > 1000000000) {
                return "bad value in '" + std::string(token) + "'";
            }
            rule.value = static_cast<int>(number);
            haveValue = true;
        } else {
            return "unexpected '" + std::string(token) + "'";
        }
    }
    if (!haveKind)
        return "missing fault kind (one of: " + KindNames() + ")";
    if (!haveValue)
        rule.value = kKinds[static_cast<std::size_t>(rule.kind)].defaultValue;
    // The quantity is bent in its 16-bit field, by eight points a step for
    // bit reads: anything wider only wraps (or overflows the step).
    if ((rule.kind == FaultKind::Quantity || rule.kind == FaultKind::Address) &&
        (rule.value < -65535 || rule.value > 65535))
        return "bad value in '" + std::string(ruleText) + "' (-65535 to 65535)";
    // Reached only after all checks have passed, so a rejected text leaves the plan as it was.
    rules_.push_back(rule);
    return {};
}

Faults FaultPlan::Draw()
{
    Faults faults;
    for (auto& rule : rules_) {
        ++rule.seen;
        // With every=5 the rule fires on the 5th, 10th and 15th draw, not on the first.
        const bool fires = rule.scope != Scope::Every || rule.seen % rule.n == 0;
        if (!fires)
            continue;
        faults.mask |= 1u << static_cast<unsigned>(rule.kind);
        // When two rules of one kind fire together, the one added later sets the value.
        faults.value[static_cast<std::size_t>(rule.kind)] = rule.value;
    }
    // Removal waits until the loop is done, so a next=3 rule still fires on its third draw and is
    // gone for the fourth.
    std::erase_if(rules_, [](const Rule& r) { return r.scope == Scope::Next && r.seen >= r.n; });
    return faults;
}

// For a next rule the remaining count is shown: next=3 reads next=2 after one Draw.
std::string FaultPlan::List() const
{
    std::string out;
    for (const auto& rule : rules_) {
        out += "kind=";
        out += Name(rule.kind);
        out += " value=" + std::to_string(rule.value);
        if (rule.scope == Scope::Every)
            out += " every=" + std::to_string(rule.n);
        if (rule.scope == Scope::Next)
            out += " next=" + std::to_string(rule.n - rule.seen);
        out += '\n';
    }
    return out;
}

} // namespace kvsim
