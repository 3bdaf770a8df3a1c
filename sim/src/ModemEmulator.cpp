/*
 * Plays the command side of a modem: Feed gathers bytes into a line, Execute runs the commands in
 * it, and the answers are appended to reply. online_ says that the line carries data and makes
 * Feed stop; callActive_ says that a call exists. Escape clears only online_, so that ATO can
 * resume the call, while HangUp clears both.
 */
#include "ModemEmulator.h"

#include <cctype>
#include <cstring>

namespace kvsim {

std::size_t ModemEmulator::Feed(const std::uint8_t* data, std::size_t size, const std::string& dialAnswer,
                                std::string& reply)
{
    std::size_t i = 0;
    while (i < size && !online_) {
        const char c = static_cast<char>(data[i++]);
        // The echo comes before the byte is acted on, so ATE0 is still echoed in full, its line
        // end included.
        if (echo_)
            reply += c;
        if (c == '\r' || c == '\n') {
            // With CR LF the second character finds line_ empty and runs nothing.
            if (!line_.empty())
                Execute(std::move(line_), dialAnswer, reply);
            // A moved-from string has unspecified content, so it is cleared before the next line
            // is gathered.
            line_.clear();
        } else if (c == '\b' || c == 0x7F) {
            if (!line_.empty())
                line_.pop_back();
        } else if (line_.size() < 80) {
            // Upper case lets Execute match "at" and "AT" alike; characters past the 80th are
            // dropped.
            line_ += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return i;
}

bool ModemEmulator::IsEscape(const std::uint8_t* data, std::size_t size)
{
    return size == 3 && std::memcmp(data, "+++", 3) == 0;
}

void ModemEmulator::Escape(std::string& reply)
{
    online_ = false;
    Result("OK", reply);
}

void ModemEmulator::HangUp(std::string& reply)
{
    online_ = false;
    callActive_ = false;
    Result("NO CARRIER", reply);
}

void ModemEmulator::Result(const std::string& text, std::string& reply) const
{
    reply += "\r\n" + text + "\r\n";
}

void ModemEmulator::Execute(std::string line, const std::string& dialAnswer, std::string& reply)
{
    if (line.size() < 2 || line.compare(0, 2, "AT") != 0) {
        Result("ERROR", reply);
        return;
    }
    std::size_t i = 2;
    // A line can hold several commands: ATE0H runs E with "0" and then H. D, O and A end the line
    // with a result of their own and skip the final OK.
    while (i < line.size()) {
        const char command = line[i++];
        if (command == 'D') {
            // The rest of the line is the number and is not looked at. An answer such as "BUSY" is
            // passed back without going online.
            if (dialAnswer.rfind("CONNECT", 0) == 0) {
                online_ = callActive_ = true;
            }
            Result(dialAnswer, reply);
            return;
        }
        // The '=' counts as part of the argument, so that S0=1 is passed over as one command.
        std::size_t digits = i;
        while (digits < line.size() && (std::isdigit(static_cast<unsigned char>(line[digits])) || line[digits] == '='))
            ++digits;
        const std::string arg = line.substr(i, digits - i);
        i = digits;
        if (command == 'Z') {
            echo_ = true;
            callActive_ = false;
        } else if (command == 'E') {
            echo_ = arg != "0";
        } else if (command == 'H') {
            callActive_ = false;
        } else if (command == 'O') {
            if (!callActive_) {
                Result("NO CARRIER", reply);
                return;
            }
            online_ = true;
            Result("CONNECT 9600", reply);
            return;
        } else if (command == 'A') {
            online_ = callActive_ = true;
            Result("CONNECT 9600", reply);
            return;
        } else if (command == '&' && i < line.size()) {
            ++i; // &F, &C1 ...: accepted and ignored
            while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
                ++i;
        }
        // Other letters (V, Q, X, M, L, S..=..) are accepted and ignored.
    }
    Result("OK", reply);
}

} // namespace kvsim
