#pragma once
#include <cstddef>
#include <cstdint>

#include "tarquel.h"

namespace tarquel {

constexpr size_t kMaxPdu = 253;

// What one request put on the wire, kept to judge its reply.
struct ExchangePlan
{
    RequestHead head{}; // as the caller gave it
    uint8_t wireFunction = 0;
    uint16_t wireAddress = 0;  // 0-based
    uint16_t wireQuantity = 0; // bits, registers or 32-bit points as sent
    uint16_t replyBytes = 0;   // byte count a read reply must carry
    uint16_t words = 0;        // words handed back for a read
    bool wide = false;         // 32-bit points, 4 bytes each on the wire
    uint8_t echo[6]{};         // what a write reply must echo after the function
    uint8_t echoLen = 0;
};

// Modbus PDUs without any framing: pure functions over byte buffers.
class PduCodec
{
public:
    // Builds the request PDU into pdu (kMaxPdu bytes). wideMode: the
    // DANIEL/ENRON/OMNI modes where registers above 5000 are 32-bit points.
    static int Build(const RequestHead& head, const uint16_t* data, bool wideMode, ExchangePlan& plan, uint8_t* pdu,
                     size_t& len);
    // Judges a reply PDU. head gets the reply's view of the request; words
    // (2000 capacity) get the data of a read.
    static int Parse(const ExchangePlan& plan, const uint8_t* pdu, size_t len, RequestHead& head, uint16_t* words,
                     uint16_t& count);
    // Length of the PDU that starts at pdu given the first `have` bytes:
    // 0 = more bytes needed to tell, -1 = function with no known length.
    static int ExpectedLength(const uint8_t* pdu, size_t have, const ExchangePlan* plan);

private:
    static int CheckRequest(const RequestHead& head, bool wide);
    static size_t BuildWrite(const RequestHead& head, const uint16_t* data, ExchangePlan& plan, uint8_t* pdu);
    static int ParseRead(const ExchangePlan& plan, const uint8_t* pdu, size_t len, uint16_t* words, uint16_t& count);
    static int ParseWrite(const ExchangePlan& plan, const uint8_t* pdu, size_t len, RequestHead& head);
};

} // namespace tarquel
