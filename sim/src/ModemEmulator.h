#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvsim {

// A Hayes modem on the slave side of a line. In command mode it answers AT
// commands; a dial (ATD...) answers with the configured result and, on
// CONNECT, the line carries Modbus frames until "+++" (escape) and ATH.
class ModemEmulator
{
public:
    // Feeds command-mode bytes and appends the modem's answers to reply.
    // Returns how many bytes it took; it stops right after going online, so the
    // rest belongs to the Modbus framer.
    std::size_t Feed(const std::uint8_t* data, std::size_t size, const std::string& dialAnswer, std::string& reply);

    bool Online() const { return online_; }
    // Online escape: "+++" alone in one read (our stand-in for the guard time).
    static bool IsEscape(const std::uint8_t* data, std::size_t size);
    void Escape(std::string& reply);
    // The line drops: back to command mode with NO CARRIER.
    void HangUp(std::string& reply);

private:
    void Execute(std::string line, const std::string& dialAnswer, std::string& reply);
    void Result(const std::string& text, std::string& reply) const;

    std::string line_;
    bool echo_ = true;
    bool online_ = false;
    bool callActive_ = false;
};

} // namespace kvsim
