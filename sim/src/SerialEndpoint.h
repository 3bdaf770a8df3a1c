#pragma once
#include <string>

namespace kvsim {

// File descriptors for serial links: an existing device (a real port or one
// end of a socat pty pair) or a pty of our own. Descriptors are non-blocking
// and raw (no echo, no line editing, 8 data bits).
class SerialEndpoint
{
public:
    // Returns the descriptor, or -1 with error set.
    static int OpenDevice(const std::string& path, unsigned baud, char parity, std::string& error);

    // Creates a pty. Returns the master descriptor; slavePath is the path a
    // master program opens. We keep the slave open ourselves (keepFd) so the
    // master side never sees a hang-up while the program reconnects.
    static int CreatePty(std::string& slavePath, int& keepFd, std::string& error);

    // Points link at target, replacing an old symlink; returns an error text.
    static std::string Symlink(const std::string& target, const std::string& link);
};

} // namespace kvsim
