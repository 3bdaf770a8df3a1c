#pragma once
#include <cstdint>
#include <string>

#include <asio.hpp>

#include "ControlInterpreter.h"

namespace kvsim {

class SimContext;

// Line-oriented TCP control port: each line is a ControlInterpreter command,
// each answer one line. Any number of clients.
class ControlServer
{
public:
    ControlServer(asio::io_context& io, SimContext& ctx);

    std::string Listen(const std::string& host, std::uint16_t port);
    std::uint16_t Port() const;
    void Close();

private:
    void Accept();

    asio::ip::tcp::acceptor acceptor_;
    ControlInterpreter interpreter_;
};

} // namespace kvsim
