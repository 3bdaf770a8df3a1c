#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Frame.h"

namespace kvsim {

struct HostPort
{
    std::string host;
    std::uint16_t port = 0;
};

// Everything the command line sets.
struct SimOptions
{
    std::vector<HostPort> tcp;
    std::vector<HostPort> tcp6;
    std::optional<HostPort> tls;
    std::string cert, key, ca;
    bool requireClientCert = false;

    std::string serialPath; // --rtu / --ascii
    Framing serialFraming = Framing::Rtu;
    unsigned baud = 9600;
    char parity = 'N';

    std::optional<Framing> pty;
    std::string ptyLink;

    std::optional<HostPort> telnet;
    std::optional<HostPort> raw;          // RTU/ASCII over plain TCP (device server in raw mode)
    Framing telnetFraming = Framing::Rtu; // --framing: the TelNet and the raw link

    bool modemPty = false;
    Framing modemFraming = Framing::Rtu;
    std::string modemAnswer = "CONNECT 9600";
    std::string modemLink;

    std::optional<HostPort> control;
    std::vector<std::string> faults;
    int unit = -1; // -1: answer every unit
    bool daniel = false;
    bool demo = false;
    bool byteOrders = false;
    bool quiet = false;
    unsigned silenceMs = 50;
    bool help = false;

    // Parses argv; returns an error text (empty on success).
    static std::string Parse(int argc, const char* const* argv, SimOptions& out);
    static const char* HelpText();
    bool HasTransport() const;
};

} // namespace kvsim
