#include "PduCodec.h"

#include <cstring>

namespace tarquel {

namespace {

// User addresses are one above the wire address. Zero stands for 65536, which 16 bits cannot hold,
// and so ends up as wire address 65535.
uint32_t UserAddress(uint16_t address)
{
    return address == 0 ? 65536u : address;
}

bool IsRegisterFunction(uint8_t f)
{
    return f == TQ_FN_READ_HOLDING_REGISTERS || f == TQ_FN_READ_INPUT_REGISTERS || f == TQ_FN_WRITE_SINGLE_REGISTER ||
           f == TQ_FN_WRITE_MULTIPLE_REGISTERS || f == TQ_FN_READ_HOLDING_PAIRS;
}

void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// 32-bit points travel big-endian; the caller's words hold the low half first.
void PutWide(uint8_t* p, uint16_t low, uint16_t high)
{
    Put16(p, high);
    Put16(p + 2, low);
}

uint16_t QuantityLimit(uint8_t f, bool wide)
{
    switch (f) {
    case TQ_FN_READ_COILS:
    case TQ_FN_READ_DISCRETE_INPUTS: return 2000;
    case TQ_FN_READ_HOLDING_REGISTERS:
    case TQ_FN_READ_INPUT_REGISTERS: return wide ? 62 : 125;
    case TQ_FN_READ_HOLDING_PAIRS: return 62;
    case TQ_FN_WRITE_MULTIPLE_COILS: return 1968;
    case TQ_FN_WRITE_MULTIPLE_REGISTERS: return wide ? 61 : 123;
    default: return 1; // single writes carry one point whatever the quantity says
    }
}

} // namespace

int PduCodec::CheckRequest(const RequestHead& head, bool wide)
{
    const uint8_t f = head.function;
    const bool known = (f >= TQ_FN_READ_COILS && f <= TQ_FN_WRITE_SINGLE_REGISTER) || f == TQ_FN_WRITE_MULTIPLE_COILS ||
                       f == TQ_FN_WRITE_MULTIPLE_REGISTERS || f == TQ_FN_MASK_WRITE_REGISTER ||
                       f == TQ_FN_READ_HOLDING_PAIRS;
    if (!known)
        return TQ_INVALID_FUNCTION;
    const bool single =
        f == TQ_FN_WRITE_SINGLE_COIL || f == TQ_FN_WRITE_SINGLE_REGISTER || f == TQ_FN_MASK_WRITE_REGISTER;
    const uint32_t span = single ? 1u : head.quantity;
    if (!single && (head.quantity == 0 || head.quantity > QuantityLimit(f, wide)))
        return TQ_INVALID_LENGTH;
    if (UserAddress(head.address) + span - 1 > 65536u)
        return TQ_INVALID_ADDRESS;
    return TQ_OK;
}

int PduCodec::Build(const RequestHead& head, const uint16_t* data, bool wideMode, ExchangePlan& plan, uint8_t* pdu,
                    size_t& len)
{
    plan = ExchangePlan{};
    plan.head = head;
    plan.wide = wideMode && IsRegisterFunction(head.function) && UserAddress(head.address) > TQ_WIDE_REGISTERS_ABOVE;
    if (int rc = CheckRequest(head, plan.wide); rc != TQ_OK)
        return rc;
    const bool isRead = head.function <= TQ_FN_READ_INPUT_REGISTERS || head.function == TQ_FN_READ_HOLDING_PAIRS;
    if (!isRead && data == nullptr)
        return TQ_INVALID_LENGTH;
    plan.wireFunction =
        head.function == TQ_FN_READ_HOLDING_PAIRS ? static_cast<uint8_t>(TQ_FN_READ_HOLDING_REGISTERS) : head.function;
    plan.wireAddress = static_cast<uint16_t>(UserAddress(head.address) - 1);
    pdu[0] = plan.wireFunction;
    Put16(pdu + 1, plan.wireAddress);
    if (!isRead) {
        len = BuildWrite(head, data, plan, pdu);
        return TQ_OK;
    }
    const uint16_t q = head.quantity;
    if (head.function <= TQ_FN_READ_DISCRETE_INPUTS) {
        plan.wireQuantity = q;
        plan.replyBytes = static_cast<uint16_t>((q + 7) / 8);
        plan.words = q;
    } else if (plan.wide) {
        plan.wireQuantity = q;
        plan.replyBytes = static_cast<uint16_t>(4 * q);
        plan.words = static_cast<uint16_t>(2 * q);
    } else {
        plan.wireQuantity = static_cast<uint16_t>(head.function == TQ_FN_READ_HOLDING_PAIRS ? 2 * q : q);
        plan.replyBytes = static_cast<uint16_t>(2 * plan.wireQuantity);
        plan.words = plan.wireQuantity;
    }
    Put16(pdu + 3, plan.wireQuantity);
    len = 5;
    return TQ_OK;
}

size_t PduCodec::BuildWrite(const RequestHead& head, const uint16_t* data, ExchangePlan& plan, uint8_t* pdu)
{
    const uint16_t q = head.quantity;
    size_t len = 3;
    switch (head.function) {
    case TQ_FN_WRITE_SINGLE_COIL:
        Put16(pdu + 3, data[0] ? 0xFF00 : 0x0000);
        len = 5;
        break;
    case TQ_FN_WRITE_SINGLE_REGISTER:
        if (plan.wide) {
            PutWide(pdu + 3, data[0], data[1]);
            len = 7;
        } else {
            Put16(pdu + 3, data[0]);
            len = 5;
        }
        break;
    case TQ_FN_MASK_WRITE_REGISTER:
        Put16(pdu + 3, data[0]);
        Put16(pdu + 5, data[1]);
        len = 7;
        break;
    case TQ_FN_WRITE_MULTIPLE_COILS: {
        const size_t bytes = (q + 7u) / 8u;
        Put16(pdu + 3, q);
        pdu[5] = static_cast<uint8_t>(bytes);
        std::memset(pdu + 6, 0, bytes);
        for (size_t i = 0; i < q; ++i)
            if (data[i])
                pdu[6 + i / 8] = static_cast<uint8_t>(pdu[6 + i / 8] | (1u << (i % 8)));
        len = 6 + bytes;
        break;
    }
    case TQ_FN_WRITE_MULTIPLE_REGISTERS: {
        Put16(pdu + 3, q);
        uint8_t* out = pdu + 6;
        for (size_t i = 0; i < q; ++i) {
            if (plan.wide) {
                PutWide(out, data[2 * i], data[2 * i + 1]);
                out += 4;
            } else {
                Put16(out, data[i]);
                out += 2;
            }
        }
        pdu[5] = static_cast<uint8_t>(out - (pdu + 6));
        len = static_cast<size_t>(out - pdu);
        break;
    }
    default: break;
    }
    const bool multiple =
        head.function == TQ_FN_WRITE_MULTIPLE_COILS || head.function == TQ_FN_WRITE_MULTIPLE_REGISTERS;
    plan.wireQuantity = multiple ? q : 1;
    // A write reply repeats address and value (single) or address and quantity (multiple).
    plan.echoLen = static_cast<uint8_t>(multiple ? 4 : len - 1);
    std::memcpy(plan.echo, pdu + 1, plan.echoLen);
    return len;
}

int PduCodec::Parse(const ExchangePlan& plan, const uint8_t* pdu, size_t len, RequestHead& head, uint16_t* words,
                    uint16_t& count)
{
    head = plan.head;
    count = 0;
    if (len == 0)
        return TQ_EXCEPTION_MALFORMED;
    const uint8_t f = pdu[0];
    if (f & 0x80) {
        if ((f & 0x7F) != plan.wireFunction) {
            head.function = f;
            return TQ_INVALID_FUNCTION;
        }
        if (len != 2 || pdu[1] == 0)
            return TQ_EXCEPTION_MALFORMED;
        return pdu[1];
    }
    if (f != plan.wireFunction) {
        head.function = f;
        return TQ_INVALID_FUNCTION;
    }
    if (plan.head.function <= TQ_FN_READ_INPUT_REGISTERS || plan.head.function == TQ_FN_READ_HOLDING_PAIRS)
        return ParseRead(plan, pdu, len, words, count);
    return ParseWrite(plan, pdu, len, head);
}

int PduCodec::ParseRead(const ExchangePlan& plan, const uint8_t* pdu, size_t len, uint16_t* words, uint16_t& count)
{
    if (len < 2 || pdu[1] != plan.replyBytes || len != 2u + pdu[1])
        return TQ_INVALID_LENGTH;
    const uint8_t* d = pdu + 2;
    if (plan.wireFunction <= TQ_FN_READ_DISCRETE_INPUTS) {
        for (uint16_t i = 0; i < plan.words; ++i)
            words[i] = (d[i / 8] >> (i % 8)) & 1u;
    } else if (plan.wide) {
        for (uint16_t i = 0; i < plan.wireQuantity; ++i) {
            words[2 * i] = Get16(d + 4 * i + 2);
            words[2 * i + 1] = Get16(d + 4 * i);
        }
    } else {
        for (uint16_t i = 0; i < plan.words; ++i)
            words[i] = Get16(d + 2 * i);
    }
    count = plan.words;
    return TQ_OK;
}

int PduCodec::ParseWrite(const ExchangePlan& plan, const uint8_t* pdu, size_t len, RequestHead& head)
{
    if (len != 1u + plan.echoLen)
        return TQ_INVALID_LENGTH;
    const uint16_t echoed = Get16(pdu + 1);
    if (echoed != plan.wireAddress) {
        head.address = static_cast<uint16_t>(echoed + 1);
        return TQ_INVALID_ADDRESS;
    }
    if (plan.wireFunction == TQ_FN_WRITE_MULTIPLE_COILS || plan.wireFunction == TQ_FN_WRITE_MULTIPLE_REGISTERS)
        head.quantity = Get16(pdu + 3);
    if (std::memcmp(pdu + 1, plan.echo, plan.echoLen) != 0)
        return TQ_WRITE_FAILURE;
    return TQ_OK;
}

int PduCodec::ExpectedLength(const uint8_t* pdu, size_t have, const ExchangePlan* plan)
{
    if (have < 1)
        return 0;
    const uint8_t f = pdu[0];
    if (f & 0x80)
        return 2;
    // Every public function of the protocol, not only the ones requests use.
    switch (f) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 12:
    case 17:
    case 20:
    case 21:
    case 23: return have < 2 ? 0 : 2 + pdu[1];
    // A wide single write is echoed with a 4-byte value, which the bytes alone do not show; only
    // the plan can tell 7 from 5.
    case 6: return plan && plan->wide && plan->wireFunction == 6 ? 7 : 5;
    case 5:
    case 8:
    case 11:
    case 15:
    case 16: return 5;
    case 7: return 2;
    case 22: return 7;
    default: return -1;
    }
}

} // namespace tarquel
