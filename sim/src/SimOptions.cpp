/*
 * Turns the command line into a filled options struct, or into an error text for the first
 * argument that does not fit. A cursor walks the arguments, one function handles a single option
 * and pulls in its value if it has one, and small parsers check numbers, host and port pairs,
 * framings and modem answers. An empty string means success throughout, except from the modem
 * answer parser, where it means a bad word. Rules that tie options together are checked only after
 * the last argument, so options may come in any order.
 */
#include "SimOptions.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

#include "FaultPlan.h"

namespace kvsim {
namespace {

// Takes plain decimal digits only; a sign or leading space, which strtoul would let through, fails
// here. The caller may use out only after true, since a number above max has already been written
// to it.
bool ParseUnsigned(std::string_view text, unsigned long max, unsigned long& out)
{
    // Ten digits hold any 32-bit value. Longer text is refused before conversion, so the range
    // check never depends on how strtoul treats huge input.
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    // The view need not end in a null byte, so strtoul gets a terminated copy.
    out = std::strtoul(std::string(text).c_str(), nullptr, 10);
    return out <= max;
}

// "PORT", "HOST:PORT", "[V6HOST]:PORT".
bool ParseHostPort(std::string_view text, const std::string& defaultHost, HostPort& out)
{
    std::string_view host;
    std::string_view port = text;
    // For "[::1]:502" the "]:" is found at 4, so the host is the 3 characters from 1, "::1", and
    // the port starts at 6, "502".
    if (!text.empty() && text.front() == '[') {
        const auto close = text.find("]:");
        if (close == std::string_view::npos)
            return false;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        // The first and last colon differ when there is more than one, and then "::1:502" could be
        // split in several ways.
        if (text.find(':') != colon)
            return false; // bare IPv6 needs brackets
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    unsigned long value = 0;
    if (!ParseUnsigned(port, 65535, value))
        return false;
    // ":502" leaves the host empty and gets the default, just as "502" does. Nothing is written to
    // out until the port has passed, and port 0 passes too.
    out.host = host.empty() ? defaultHost : std::string(host);
    out.port = static_cast<std::uint16_t>(value);
    return true;
}

bool ParseFraming(std::string_view text, Framing& out)
{
    if (text == "rtu")
        out = Framing::Rtu;
    else if (text == "ascii")
        out = Framing::Ascii;
    else
        return false;
    return true;
}

// Brings the word into the form a modem sends: "no-carrier" becomes "NO CARRIER" and
// "connect-19200" becomes "CONNECT 19200". A bare "connect" gets the speed 9600. Any other word
// yields an empty string, which the caller reports as a bad value.
std::string ModemAnswer(std::string_view text)
{
    std::string upper;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a signed char holds for bytes above 127.
    for (char c : text)
        upper += static_cast<char>(c == '-' || c == '_' ? ' ' : std::toupper(static_cast<unsigned char>(c)));
    if (upper == "CONNECT")
        return "CONNECT 9600";
    // rfind with position 0 can match only at the start, so this is a prefix test; whatever
    // follows "CONNECT " is accepted as it stands.
    if (upper == "BUSY" || upper == "NO CARRIER" || upper == "NO DIALTONE" || upper.rfind("CONNECT ", 0) == 0)
        return upper;
    return {};
}

// Walks argv from index 1, past the program name. Next does no bounds check, so More must have
// returned true just before. The views point into argv, and options that outlive parsing are
// copied into strings.
class Cursor
{
public:
    Cursor(int argc, const char* const* argv) : argc_(argc), argv_(argv) {}
    bool More() const { return index_ < argc_; }
    std::string_view Next() { return argv_[index_++]; }
    bool Value(std::string_view option, std::string_view& out, std::string& error)
    {
        if (index_ >= argc_) {
            error = std::string(option) + " needs a value";
            return false;
        }
        // The next argument is taken whatever it looks like: in "--cert --key", the text "--key"
        // becomes the certificate path.
        out = argv_[index_++];
        return true;
    }

private:
    int argc_;
    const char* const* argv_;
    int index_ = 1;
};

// Decides whether ParseOne fetches a value. An option with a branch there but no entry here is
// reported as unknown before its branch is reached, so a new value option has to be added in both
// places.
bool TakesValue(std::string_view opt)
{
    static constexpr std::string_view kOptions[] = {
        "--tcp",        "--tcp6", "--tls",      "--telnet",  "--raw",           "--control",
        "--cert",       "--key",  "--ca",       "--rtu",     "--ascii",         "--baud",
        "--parity",     "--pty",  "--pty-link", "--framing", "--modem-framing", "--modem-answer",
        "--modem-link", "--unit", "--silence",  "--fault"};
    for (auto known : kOptions) {
        if (opt == known)
            return true;
    }
    return false;
}

std::string Bad(std::string_view option, std::string_view value)
{
    return "bad value '" + std::string(value) + "' for " + std::string(option);
}

// Handles one option and returns an error text or an empty string. The order of the chain matters:
// flags come first, then unknown names are turned away, and only then is the value fetched, so a
// mistyped last option is called unknown rather than short of a value.
std::string ParseOne(std::string_view opt, Cursor& cur, SimOptions& o)
{
    std::string error;
    std::string_view v;
    // Each call moves the cursor on by one argument, so it runs once per option; the branches
    // after it read the value from v.
    auto need = [&]() { return cur.Value(opt, v, error); };
    HostPort hp;
    unsigned long number = 0;
    if (opt == "--help" || opt == "-h")
        o.help = true;
    else if (opt == "--daniel")
        o.daniel = true;
    else if (opt == "--demo")
        o.demo = true;
    else if (opt == "--byte-orders")
        o.byteOrders = true;
    else if (opt == "--quiet" || opt == "-q")
        o.quiet = true;
    else if (opt == "--require-client-cert")
        o.requireClientCert = true;
    else if (opt == "--modem-pty")
        o.modemPty = true;
    else if (!TakesValue(opt))
        return "unknown option '" + std::string(opt) + "' (see --help)";
    else if (!need())
        return error;
    else if (opt == "--tcp") {
        if (!ParseHostPort(v, "127.0.0.1", hp))
            return Bad(opt, v);
        // Repeating --tcp or --tcp6 adds another listener, while the single endpoints below keep
        // the last one given.
        o.tcp.push_back(hp);
    } else if (opt == "--tcp6") {
        if (!ParseHostPort(v, "::1", hp))
            return Bad(opt, v);
        o.tcp6.push_back(hp);
    } else if (opt == "--tls") {
        if (!ParseHostPort(v, "127.0.0.1", hp))
            return Bad(opt, v);
        o.tls = hp;
    } else if (opt == "--telnet") {
        if (!ParseHostPort(v, "127.0.0.1", hp))
            return Bad(opt, v);
        o.telnet = hp;
    } else if (opt == "--raw") {
        if (!ParseHostPort(v, "127.0.0.1", hp))
            return Bad(opt, v);
        o.raw = hp;
    } else if (opt == "--control") {
        if (!ParseHostPort(v, "127.0.0.1", hp))
            return Bad(opt, v);
        o.control = hp;
    } else if (opt == "--cert")
        o.cert = v;
    else if (opt == "--key")
        o.key = v;
    else if (opt == "--ca")
        o.ca = v;
    else if (opt == "--rtu" || opt == "--ascii") {
        // Both options share one path and one framing, so a later --rtu or --ascii replaces an
        // earlier one.
        o.serialPath = v;
        o.serialFraming = opt == "--rtu" ? Framing::Rtu : Framing::Ascii;
    } else if (opt == "--baud") {
        if (!ParseUnsigned(v, 4000000, number) || number == 0)
            return Bad(opt, v);
        o.baud = static_cast<unsigned>(number);
    } else if (opt == "--parity") {
        // The whole value is compared, so "e" and "Even" are refused and v[0] is the only
        // character.
        if (v != "N" && v != "E" && v != "O")
            return Bad(opt, v);
        o.parity = v[0];
    } else if (opt == "--pty") {
        Framing f;
        if (!ParseFraming(v, f))
            return Bad(opt, v);
        o.pty = f;
    } else if (opt == "--pty-link")
        o.ptyLink = v;
    else if (opt == "--framing") {
        if (!ParseFraming(v, o.telnetFraming))
            return Bad(opt, v);
    } else if (opt == "--modem-framing") {
        if (!ParseFraming(v, o.modemFraming))
            return Bad(opt, v);
    } else if (opt == "--modem-answer") {
        o.modemAnswer = ModemAnswer(v);
        if (o.modemAnswer.empty())
            return Bad(opt, v);
    } else if (opt == "--modem-link")
        o.modemLink = v;
    else if (opt == "--unit") {
        // Unit 0 is a valid filter. The default of -1, which answers every unit, cannot be given
        // here because signs are refused.
        if (!ParseUnsigned(v, 255, number))
            return Bad(opt, v);
        o.unit = static_cast<int>(number);
    } else if (opt == "--silence") {
        if (!ParseUnsigned(v, 60000, number) || number == 0)
            return Bad(opt, v);
        o.silenceMs = static_cast<unsigned>(number);
    } else if (opt == "--fault") {
        // A throwaway plan tests the rule, so a bad one stops the start with its own message; the
        // options keep only the text.
        FaultPlan probe;
        if (auto e = probe.Add(v); !e.empty())
            return "--fault: " + e;
        o.faults.emplace_back(v);
    } else
        return "unknown option '" + std::string(opt) + "' (see --help)";
    return {};
}

} // namespace

// Stops at the first error, leaving in out whatever earlier arguments had set.
std::string SimOptions::Parse(int argc, const char* const* argv, SimOptions& out)
{
    Cursor cursor(argc, argv);
    while (cursor.More()) {
        if (auto error = ParseOne(cursor.Next(), cursor, out); !error.empty())
            return error;
    }
    // Help skips the checks below, so "--help" works without a transport. It is tested after the
    // loop, so a bad argument beside it is still an error.
    if (out.help)
        return {};
    if (out.tls && (out.cert.empty() || out.key.empty()))
        return "--tls needs --cert and --key";
    if (out.requireClientCert && out.ca.empty())
        return "--require-client-cert needs --ca";
    if (!out.HasTransport())
        return "no transport given (use --tcp, --tcp6, --tls, --rtu, --ascii, --pty, --telnet, --raw or --modem-pty)";
    return {};
}

// The optional endpoints count by being present, whatever their port, so port 0 is enough. The
// control port is not a transport: --control alone is refused.
bool SimOptions::HasTransport() const
{
    return !tcp.empty() || !tcp6.empty() || tls || !serialPath.empty() || pty || telnet || raw || modemPty;
}

const char* SimOptions::HelpText()
{
    // A raw literal prints as typed, line breaks included, and ends at the first closing
    // parenthesis followed by a double quote, so the text must not contain that pair. Nothing ties
    // it to ParseOne; a changed option or default has to be edited here as well.
    return R"(kvsim - Modbus slave simulator with fault injection

Usage: kvsim TRANSPORT... [OPTIONS]

Transports (any number of them at once; PORT 0 picks a free port):
  --tcp [HOST:]PORT         Modbus/TCP on IPv4 (default host 127.0.0.1)
  --tcp6 [[HOST]:]PORT      Modbus/TCP on IPv6 (default host ::1; write [::]:502)
  --tls [HOST:]PORT         Modbus/TCP over TLS; needs --cert FILE --key FILE
      --ca FILE             CA file for client certificates
      --require-client-cert refuse clients without a certificate signed by --ca
  --rtu PATH | --ascii PATH RTU or ASCII slave on an existing serial device or pty
      --baud N --parity N|E|O   line settings for a real serial device
  --pty rtu|ascii           create a pty, print its slave path; --pty-link PATH symlinks it
  --telnet [HOST:]PORT      RTU/ASCII frames over a TCP terminal-server link with Telnet
      --framing rtu|ascii   framing on the TelNet and raw links (default rtu)
  --raw [HOST:]PORT         RTU/ASCII frames over plain TCP, a device server in raw mode
                            (no Telnet: every byte as it is); framing from --framing
  --modem-pty               a Hayes modem on a new pty (AT, ATZ, ATE0, ATDT..., +++, ATH)
      --modem-framing rtu|ascii   framing after CONNECT (default rtu)
      --modem-answer WORD   dial result: connect (CONNECT 9600), busy, no-carrier, no-dialtone
      --modem-link PATH     symlink to the modem's pty

Options:
  --unit N          answer only unit N (default: every unit; unit 0 on serial links is broadcast)
  --daniel          DANIEL/ENRON/OMNI 32-bit registers: 5001-5999 int32, above 7000 float
  --demo            moving values: registers 1 ramp, 2 sine, 3 counter; coil 1 blinks
  --byte-orders     known 32/64-bit values in every byte order and text from register 1001 on
  --control [HOST:]PORT   line-oriented control port (see below)
  --fault SPEC      a fault rule, as for the control command "fault" (repeatable)
  --silence MS      RTU: line silence that ends a frame of unknown length (default 50)
  --quiet           no log lines on stderr
  --help            this text

On start kvsim prints one line per endpoint on stdout, then "ready":
  listening tcp HOST PORT | listening tcp6 HOST PORT | listening tls HOST PORT
  listening telnet HOST PORT | listening raw HOST PORT | serial PATH | pty PATH | modem PATH | control PORT | ready

Control commands (one per line; answers "ok ..." or "error ..."):
  fault SPEC        add a rule: KIND [VALUE] [next=K | every=N]   (also kind=KIND value=V)
  fault clear       remove every rule;  fault list   show them
  set TABLE ADDR V...   TABLE = co di hr ir; ADDR is the 1-based point number
  get TABLE ADDR [COUNT]
  unit N|any        change the unit filter;  modem ANSWER   change the dial result
  stats             request and link counters;  quit   close this control link
Fault kinds (VALUE default in brackets):
  delay [500 ms] late [2000 ms] noreply drop reset crc unit [unit+1] address [+1]
  quantity [+1] function [fc+1] exception [4] bad-exception partial [3 bytes]
  garbage-before [4] garbage-after [4] trickle [20 ms gap] tid [+1] pid [1] length [0]
  double bytecount [+1] bytecount-big [130] nonhex colon echo-value [+1]
  telnet-sb (TelNet: IAC SB without an end before the reply)
)";
}

} // namespace kvsim
