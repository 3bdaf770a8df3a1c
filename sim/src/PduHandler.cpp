/*
 * Executes one Modbus request PDU against the data tables and builds the reply PDU, returning its
 * size. Handle picks a method by the function code; the methods check the request, then touch the
 * tables, and answer with data, an echo or an exception. Numbers are big-endian on the wire, and
 * addresses are 0-based and index the tables directly. Where a start address is wide, the 32-bit
 * tables take the place of the 16-bit ones in plain register reads and writes.
 */
#include "PduHandler.h"

#include <cstring>

#include "DataTables.h"

namespace kvsim {
namespace {

constexpr std::uint8_t kIllegalFunction = 1;
constexpr std::uint8_t kIllegalAddress = 2;
constexpr std::uint8_t kIllegalValue = 3;

std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}
std::uint32_t Get32(const std::uint8_t* p)
{
    // Each byte is widened before the shift, since a first byte of 0x80 or more would otherwise
    // move into the sign bit of an int.
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}
void Put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
// The high word goes first, so 0x12345678 is sent as 12 34 56 78.
void Put32(std::uint8_t* p, std::uint32_t v)
{
    Put16(p, static_cast<std::uint16_t>(v >> 16));
    Put16(p + 2, static_cast<std::uint16_t>(v));
}

// The top bit marks the reply as an exception: function 3 with code 2 gives the bytes 83 02.
std::size_t Exception(std::uint8_t function, std::uint8_t code, std::uint8_t* reply)
{
    reply[0] = static_cast<std::uint8_t>(function | 0x80);
    reply[1] = code;
    return 2;
}

// The sum is formed in 32 bits and cannot wrap: start 65535 with quantity 1 gives 65536 and fits,
// with quantity 2 it does not.
bool RangeFits(std::uint16_t start, std::uint32_t quantity)
{
    return start + quantity <= 65536u;
}

// Confirms a write by returning the first size bytes of the request. memcpy requires that request
// and reply do not overlap.
std::size_t Echo(const std::uint8_t* req, std::size_t size, std::uint8_t* reply)
{
    std::memcpy(reply, req, size);
    return size;
}

} // namespace

std::size_t PduHandler::Handle(const std::uint8_t* request, std::size_t size, std::uint8_t* reply)
{
    // An empty request has no function code to give back, so the exception is built on 0 and
    // starts with 0x80.
    if (size == 0)
        return Exception(0, kIllegalFunction, reply);
    if (size > kMaxPdu)
        return Exception(request[0], kIllegalValue, reply);
    switch (request[0]) {
    // The paired read codes share a method, which picks the table from req[0].
    case 1:
    case 2: return ReadBits(request, size, reply);
    case 3:
    case 4: return ReadRegisters(request, size, reply);
    case 5: return WriteCoil(request, size, reply);
    case 6: return WriteRegister(request, size, reply);
    case 15: return WriteCoils(request, size, reply);
    case 16: return WriteRegisters(request, size, reply);
    case 22: return MaskWrite(request, size, reply);
    case 23: return ReadWrite(request, size, reply);
    default: return Exception(request[0], kIllegalFunction, reply);
    }
}

std::size_t PduHandler::ReadBits(const std::uint8_t* req, std::size_t size, std::uint8_t* reply)
{
    if (size != 5)
        return Exception(req[0], kIllegalValue, reply);
    const std::uint16_t start = Get16(req + 1);
    const std::uint16_t quantity = Get16(req + 3);
    // 2000 bits fill 250 bytes, which still fits the one-byte count. Quantity is judged before the
    // range, so a request wrong in both gets the illegal value code.
    if (quantity < 1 || quantity > 2000)
        return Exception(req[0], kIllegalValue, reply);
    if (!RangeFits(start, quantity))
        return Exception(req[0], kIllegalAddress, reply);
    const auto& table = req[0] == 1 ? tables_.coils : tables_.inputs;
    // Rounds up to whole bytes: 10 points need (10 + 7) / 8 = 2.
    const std::size_t bytes = (quantity + 7u) / 8u;
    reply[0] = req[0];
    reply[1] = static_cast<std::uint8_t>(bytes);
    // The loop only sets bits, so the bytes must start at 0; this also leaves the unused high bits
    // of the last byte at 0.
    std::memset(reply + 2, 0, bytes);
    for (std::size_t i = 0; i < quantity; ++i) {
        // The first point takes the lowest bit, so i = 9 lands in bit 1 of the second data byte.
        if (table[start + i])
            reply[2 + i / 8] = static_cast<std::uint8_t>(reply[2 + i / 8] | 1u << (i % 8));
    }
    return 2 + bytes;
}

std::size_t PduHandler::ReadRegisters(const std::uint8_t* req, std::size_t size, std::uint8_t* reply)
{
    if (size != 5)
        return Exception(req[0], kIllegalValue, reply);
    const std::uint16_t start = Get16(req + 1);
    const std::uint16_t quantity = Get16(req + 3);
    // The start address alone fixes the width for the whole run, so one reply has values of one
    // size.
    const bool wide = tables_.IsWide(start);
    // 62 values of 4 bytes make 248 and 125 values of 2 bytes make 250, so either byte count fits
    // into reply[1].
    if (quantity < 1 || quantity > (wide ? 62 : 125))
        return Exception(req[0], kIllegalValue, reply);
    if (!RangeFits(start, quantity))
        return Exception(req[0], kIllegalAddress, reply);
    reply[0] = req[0];
    if (wide) {
        const auto& table = req[0] == 3 ? tables_.holdingWide : tables_.inputWide;
        reply[1] = static_cast<std::uint8_t>(quantity * 4);
        for (std::size_t i = 0; i < quantity; ++i)
            Put32(reply + 2 + 4 * i, table[start + i]);
        return 2 + quantity * 4u;
    }
    const auto& table = req[0] == 3 ? tables_.holding : tables_.inputRegs;
    reply[1] = static_cast<std::uint8_t>(quantity * 2);
    for (std::size_t i = 0; i < quantity; ++i)
        Put16(reply + 2 + 2 * i, table[start + i]);
    return 2 + quantity * 2u;
}

std::size_t PduHandler::WriteCoil(const std::uint8_t* req, std::size_t size, std::uint8_t* reply)
{
    if (size != 5)
        return Exception(req[0], kIllegalValue, reply);
    const std::uint16_t value = Get16(req + 3);
    // 0xFF00 means on and 0 means off; with another value the coil keeps its state.
    if (value != 0xFF00 && value != 0x0000)
        return Exception(req[0], kIllegalValue, reply);
    // No range check is needed, because a 16-bit address cannot exceed the 65536 entries.
    tables_.coils[Get16(req + 1)] = value ? 1 : 0;
    return Echo(req, size, reply);
}

// A 32-bit register takes a 4-byte value; a 2-byte value is accepted too and
// zero-extended, as some of these devices do.
std::size_t PduHandler::WriteRegister(const std::uint8_t* req, std::size_t size, std::uint8_t* reply)
{
    const std::uint16_t address = Get16(req + 1);
    if (tables_.IsWide(address)) {
        // The size tells the two forms apart: 1 + 2 + 4 = 7 bytes or 1 + 2 + 2 = 5. The echo has
        // the length of the form that came in.
        if (size == 7)
            tables_.holdingWide[address] = Get32(req + 3);
        else if (size == 5)
            tables_.holdingWide[address] = Get16(req + 3);
        else
            return Exception(req[0], kIllegalValue, reply);
        return Echo(req, size, reply);
    }
    if (size != 5)
        return Exception(req[0], kIllegalValue, reply);
    tables_.holding[address] = Get16(req + 3);
    return Echo(req, size, reply);
}

std::size_t PduHandler::WriteCoils(const std::uint8_t* req, std::size_t size, std::uint8_t* reply)
{
    // Six bytes are the least that reach the byte count in req[5].
    if (size < 6)
        return Exception(req[0], kIllegalValue, reply);
    const std::uint16_t start = Get16(req + 1);
    const std::uint16_t quantity = Get16(req + 3);
    const std::size_t bytes = req[5];
    // The byte count must agree with both the quantity and the real size, which keeps the loop
    // below inside the request. Ten coils need 2 data bytes and a request of 8.
    if (quantity < 1 || quantity > 1968 || bytes != (quantity + 7u) / 8u || size != 6 + bytes) {
        return Exception(req[0], kIllegalValue, reply);
    }
    if (!RangeFits(start, quantity))
        return Exception(req[0], kIllegalAddress, reply);
    // Unpacks in the bit order that ReadBits packs.
    for (std::size_t i = 0; i < quantity; ++i)
        tables_.coils[start + i] = (req[6 + i / 8] >> (i % 8)) & 1u;
    // The reply is function, start and quantity only; byte count and data are left off.
    return Echo(req, 5, reply);
}

std::size_t PduHandler::WriteRegisters(const std::uint8_t* req, std::size_t size, std::uint8_t* reply)
{
    if (size < 6)
        return Exception(req[0], kIllegalValue, reply);
    const std::uint16_t start = Get16(req + 1);
    const std::uint16_t quantity = Get16(req + 3);
    const std::size_t bytes = req[5];
    const bool wide = tables_.IsWide(start);
    const std::size_t width = wide ? 4 : 2;
    // quantity counts registers, whatever their width: two wide registers need a byte count of 8,
    // two narrow ones 4.
    if (quantity < 1 || quantity > (wide ? 61 : 123) || bytes != quantity * width || size != 6 + bytes) {
        return Exception(req[0], kIllegalValue, reply);
    }
    // Nothing has been stored up to here, so a refused request leaves the tables as they were.
    if (!RangeFits(start, quantity))
        return Exception(req[0], kIllegalAddress, reply);
    for (std::size_t i = 0; i < quantity; ++i) {
        if (wide)
            tables_.holdingWide[start + i] = Get32(req + 6 + 4 * i);
        else
            tables_.holding[start + i] = Get16(req + 6 + 2 * i);
    }
    return Echo(req, 5, reply);
}

std::size_t PduHandler::MaskWrite(const std::uint8_t* req, std::size_t size, std::uint8_t* reply)
{
    if (size != 7)
        return Exception(req[0], kIllegalValue, reply);
    const std::uint16_t address = Get16(req + 1);
    const std::uint16_t andMask = Get16(req + 3);
    const std::uint16_t orMask = Get16(req + 5);
    auto& reg = tables_.holding[address];
    // Bits set in andMask keep the old value, the others come from orMask: 0x1234 with andMask
    // 0xFF00 and orMask 0x0056 becomes 0x1200 | 0x0056 = 0x1256.
    reg = static_cast<std::uint16_t>((reg & andMask) | (orMask & ~andMask));
    return Echo(req, size, reply);
}

// The write happens before the read, so the reply shows the new values.
std::size_t PduHandler::ReadWrite(const std::uint8_t* req, std::size_t size, std::uint8_t* reply)
{
    // Ten bytes reach the byte count in req[9], behind the two address and quantity pairs.
    if (size < 10)
        return Exception(req[0], kIllegalValue, reply);
    const std::uint16_t readStart = Get16(req + 1);
    const std::uint16_t readQuantity = Get16(req + 3);
    const std::uint16_t writeStart = Get16(req + 5);
    const std::uint16_t writeQuantity = Get16(req + 7);
    const std::size_t bytes = req[9];
    // 121 registers make 242 data bytes and a request of 252; the reply carries at most 125 * 2 =
    // 250 data bytes.
    if (readQuantity < 1 || readQuantity > 125 || writeQuantity < 1 || writeQuantity > 121 ||
        bytes != writeQuantity * 2u || size != 10 + bytes) {
        return Exception(req[0], kIllegalValue, reply);
    }
    // Both ranges are checked before the write, so a bad read range cannot leave the write done
    // and the request refused.
    if (!RangeFits(readStart, readQuantity) || !RangeFits(writeStart, writeQuantity)) {
        return Exception(req[0], kIllegalAddress, reply);
    }
    for (std::size_t i = 0; i < writeQuantity; ++i)
        tables_.holding[writeStart + i] = Get16(req + 10 + 2 * i);
    reply[0] = req[0];
    reply[1] = static_cast<std::uint8_t>(readQuantity * 2);
    for (std::size_t i = 0; i < readQuantity; ++i)
        Put16(reply + 2 + 2 * i, tables_.holding[readStart + i]);
    return 2 + readQuantity * 2u;
}

} // namespace kvsim
