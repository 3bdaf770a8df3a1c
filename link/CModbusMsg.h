#pragma once

#include "link/ResultCode.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <memory>

class Archive;

// One Modbus exchange: what to send, where, for whom, and how it ended.
// Also the stored form of a poll definition (SerializeRequest).
//
// Fields are public and in their historical order; the link, the documents and
// the file code all work on them directly.
class CModbusMsg
{
public:
    static constexpr int kDataWords = 4000;     // room in data
    static constexpr int kExchangeWords = 2000; // what one exchange uses (and CopyFrom copies)
    static constexpr int kRawHalf = 540;        // bytes of txBuffer and of rxBuffer
    static constexpr int kRawSize = 2 * kRawHalf;
    using RawBuffer = std::array<uint8_t, kRawSize>;

    QByteArray connectionName;
    int32_t ownerId = 0;
    uint16_t kind = 1; // what the owner uses it for; the link only carries it
    int32_t result = ResultCode::Uninitialized;
    uint8_t node = 1;
    uint8_t function = TQ_FN_READ_COILS;
    uint16_t address = 1; // 1-based; 0 stands for 65536
    uint16_t quantity = 100;
    std::array<uint16_t, kDataWords> data{};
    int32_t isTransparent = 0;
    std::unique_ptr<RawBuffer> rawBuffer; // only for raw-frame requests
    int32_t rxLength = 0;
    int32_t txLength = 0;
    int32_t rxCapacity = 0;
    // Automation requests only: the id the client knows the request by; the
    // reply carries it back to its poll request. Not stored, not copied by
    // CopyFrom.
    int16_t requestId = 0;

    CModbusMsg() = default;
    ~CModbusMsg() = default;
    // Copy construction/assignment copy everything (all 4000 words and the raw
    // buffer, deeply). CopyFrom is the narrower copy the link and views use.
    CModbusMsg(const CModbusMsg& other);
    CModbusMsg& operator=(const CModbusMsg& other);
    CModbusMsg(CModbusMsg&&) noexcept = default;
    CModbusMsg& operator=(CModbusMsg&&) noexcept = default;

    // Copies ownerId, kind, connectionName, result, node, function, address,
    // quantity and the first 2000 data words. If source has a raw buffer this
    // record gets one too (zero-filled when new) and isTransparent, rxLength,
    // txLength, rxCapacity and all 1080 bytes are copied; otherwise this
    // record's raw buffer is released. Always returns true.
    bool CopyFrom(const CModbusMsg& source);

    // Stores or loads node, function, address, quantity; from version 8 the
    // quantity data words; from version 10 connectionName.
    // A stored quantity above 4000 is kept as is (version 7 files carry such
    // quantities without words, so every user must bound by kDataWords anyway):
    // loading reads the first 4000 words and skips the rest, storing writes
    // zeros for the words beyond data. The record never writes past data and
    // the file stays readable and aligned. Truncated input throws ArchiveError.
    void SerializeRequest(Archive& archive, int version);

    bool HasRawBuffer() const { return rawBuffer != nullptr; }
    // Allocates the zero-filled raw buffer if missing.
    RawBuffer& EnsureRawBuffer();
    void ReleaseRawBuffer() { rawBuffer.reset(); }

    // Bytes 0-539 / 540-1079 of the raw buffer; nullptr without one.
    uint8_t* txBuffer() { return rawBuffer ? rawBuffer->data() : nullptr; }
    const uint8_t* txBuffer() const { return rawBuffer ? rawBuffer->data() : nullptr; }
    uint8_t* rxBuffer() { return rawBuffer ? rawBuffer->data() + kRawHalf : nullptr; }
    const uint8_t* rxBuffer() const { return rawBuffer ? rawBuffer->data() + kRawHalf : nullptr; }

    // The same request of the same owner: owner, kind, node, function,
    // address and quantity all equal. A reply to another request than a held
    // one asks now is not copied into it; the link refuses a second one while
    // the first waits.
    bool SameRequest(const CModbusMsg& other) const
    {
        return ownerId == other.ownerId && kind == other.kind && node == other.node && function == other.function &&
               address == other.address && quantity == other.quantity;
    }

    // Data word i, or 0 when i is outside data (stored quantities can exceed it).
    uint16_t WordAt(int i) const { return (i >= 0 && i < kDataWords) ? data[static_cast<std::size_t>(i)] : 0; }
};
