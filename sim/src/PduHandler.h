#pragma once
#include <cstddef>
#include <cstdint>

namespace kvsim {

class DataTables;

// Executes one request PDU (function code + data) against the tables and
// builds the reply PDU. Every request gets a reply: data, an echo, or an
// exception (01 illegal function, 02 illegal address, 03 illegal value).
class PduHandler
{
public:
    static constexpr std::size_t kMaxPdu = 253;

    explicit PduHandler(DataTables& tables) : tables_(tables) {}

    // reply must hold kMaxPdu bytes. Returns the reply length (>= 2).
    std::size_t Handle(const std::uint8_t* request, std::size_t size, std::uint8_t* reply);

private:
    std::size_t ReadBits(const std::uint8_t* req, std::size_t size, std::uint8_t* reply);
    std::size_t ReadRegisters(const std::uint8_t* req, std::size_t size, std::uint8_t* reply);
    std::size_t WriteCoil(const std::uint8_t* req, std::size_t size, std::uint8_t* reply);
    std::size_t WriteRegister(const std::uint8_t* req, std::size_t size, std::uint8_t* reply);
    std::size_t WriteCoils(const std::uint8_t* req, std::size_t size, std::uint8_t* reply);
    std::size_t WriteRegisters(const std::uint8_t* req, std::size_t size, std::uint8_t* reply);
    std::size_t MaskWrite(const std::uint8_t* req, std::size_t size, std::uint8_t* reply);
    std::size_t ReadWrite(const std::uint8_t* req, std::size_t size, std::uint8_t* reply);

    DataTables& tables_;
};

} // namespace kvsim
