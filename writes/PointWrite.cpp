/*
 * Plans the write of a single polled point and turns the edited value into register words. Choose
 * derives the dialog, operation, address and starting value from the poll's function, the display
 * format and the width, handing multi-register, text and 32-bit area points to helpers. The Plan
 * then carries word order, byte swap and register count to Words, or the byte swap to TextWords,
 * so a value is written in the layout it was read in. No state is kept between calls.
 */
#include "writes/PointWrite.h"

#include "link/CModbusMsg.h"
#include "scan/ValueFormat.h"
#include "writes/RegisterOrder.h"

#include <algorithm>

namespace PointWrite {
namespace {

uint32_t StartAddress(const CModbusMsg& scan)
{
    return scan.address == 0 ? 65536u : scan.address;
}

// The 64-bit value holds both an unsigned 65535 and a sign-extended -1, so callers choose the sign
// by casting the word first.
Plan Single(Dialog dialog, uint32_t address, int64_t value)
{
    Plan p;
    p.dialog = dialog;
    p.operation = Operation::Register;
    p.address = address;
    p.integer = value;
    return p;
}

// A value of two (four) registers from the pair (quadruple) holding the point.
Plan Multi(const CModbusMsg& scan, int index, const FormatInfo& f, int format)
{
    const uint32_t a0 = StartAddress(scan);
    Plan p;
    p.operation = Operation::Registers;
    p.msrf = RegisterOrder::MostSignificantFirst(format);
    p.swapBytes = f.order.swapBytes;
    // Groups are counted from the start of the poll, not from absolute addresses. With two
    // registers per value, index 5 gives first 4, so a poll starting at 100 writes at 104,
    // whichever half was picked.
    const int first = index - index % f.registers;
    uint16_t words[4] = {scan.WordAt(first), scan.WordAt(first + 1), scan.WordAt(first + 2), scan.WordAt(first + 3)};
    p.address = a0 + static_cast<uint32_t>(first);
    p.count = f.registers;
    // Four words are fetched in either case; a two-register value uses just the first two.
    const uint64_t v = f.registers == 4 ? RegisterOrder::Join64(words, p.msrf, p.swapBytes)
                                        : RegisterOrder::Join32(words, p.msrf, p.swapBytes);
    switch (f.kind) {
    case ValueKind::Double:
        p.dialog = Dialog::Float;
        p.doubleValue = true;
        p.number = static_cast<float>(RegisterOrder::BitsDouble(v));
        break;
    case ValueKind::Float:
        p.dialog = Dialog::Float;
        p.number = RegisterOrder::BitsFloat(static_cast<uint32_t>(v));
        break;
    case ValueKind::Long:
        p.dialog = Dialog::Integer;
        // Narrowing to int32_t before widening restores the sign: 0xFFFFFFFE becomes -2, not
        // 4294967294.
        p.integer = static_cast<int32_t>(v);
        break;
    case ValueKind::Int64:
        p.dialog = Dialog::Int64;
        p.integer = static_cast<int64_t>(v);
        break;
    case ValueKind::UInt64:
        p.dialog = Dialog::UInt64;
        // The unsigned value travels as the same 64 bits in a signed field, and Words casts it
        // back unchanged.
        p.integer = static_cast<int64_t>(v);
        break;
    default:
        p.dialog = Dialog::ULong;
        p.integer = static_cast<uint32_t>(v);
        break;
    }
    return p;
}

// Text from the point on: two characters per register, up to the first NUL.
Plan TextPlan(const CModbusMsg& scan, int index, bool swapBytes)
{
    Plan p;
    p.dialog = Dialog::Text;
    p.operation = Operation::Registers;
    p.address = StartAddress(scan) + static_cast<uint32_t>(index);
    p.swapBytes = swapBytes;
    for (int i = index; i < scan.quantity && static_cast<int>(p.text.size()) < kMaxTextChars; ++i) {
        const uint16_t w = scan.WordAt(i);
        // The word 0x4142 reads as "AB", or as "BA" with swapBytes set.
        const char first = static_cast<char>(swapBytes ? w & 0xFF : w >> 8);
        const char second = static_cast<char>(swapBytes ? w >> 8 : w & 0xFF);
        if (first == '\0')
            break;
        p.text.push_back(first);
        if (second == '\0')
            break;
        p.text.push_back(second);
    }
    // Rounds up to whole registers: 5 characters need 3. A point that starts with NUL gives an
    // empty text but still covers one register.
    p.count = std::max<int>(1, static_cast<int>((p.text.size() + 1) / 2));
    return p;
}

Plan WideArea(const CModbusMsg& scan, int index, int format)
{
    const uint32_t a0 = StartAddress(scan);
    const uint32_t address = a0 + static_cast<uint32_t>(index);
    const uint16_t word = scan.WordAt(index);
    // The area depends on where the poll starts, not on the point's own address, so all points of
    // one poll are treated alike.
    if (a0 <= kLastShortRegister) {
        if (format == DisplayFormat::Unsigned)
            return Single(Dialog::Register, address, word);
        if (format == DisplayFormat::Integer)
            return Single(Dialog::Integer, address, static_cast<int16_t>(word));
        return Single(Dialog::Hex, address, word);
    }
    // Element i of a 32-bit area: data words 2i (low) and 2i+1 (high).
    const uint16_t pair[2] = {scan.WordAt(2 * index), scan.WordAt(2 * index + 1)};
    const uint32_t element = RegisterOrder::Join32(pair, false);
    Plan p;
    p.operation = Operation::LongRegisters;
    p.count = 1;
    // The address advances by one per element although each element takes two data words: index 3
    // reads words 6 and 7 but lies at a0 + 3.
    p.address = address;
    if (a0 <= kLastLongInteger) {
        p.dialog =
            format == DisplayFormat::Unsigned || format == DisplayFormat::Integer ? Dialog::ULong : Dialog::LongHex;
        p.integer = element;
    } else {
        p.dialog = Dialog::Float;
        p.number = RegisterOrder::BitsFloat(element);
    }
    return p;
}

} // namespace

Plan Choose(const CModbusMsg& scan, int index, int format, bool wide32)
{
    Plan p;
    const int type = scan.function;
    if (type != TQ_FN_READ_COILS && type != TQ_FN_READ_HOLDING_REGISTERS)
        return p; // input status and input registers are read-only
    if (type == TQ_FN_READ_COILS) {
        p = Single(Dialog::Coil, StartAddress(scan) + static_cast<uint32_t>(index), scan.WordAt(index) != 0 ? 1 : 0);
        // Single has set a register operation, so this must come after it.
        p.operation = Operation::Coil;
        p.failureText = kCoilFailure;
    } else if (wide32) {
        p = WideArea(scan, index, format);
    } else {
        const uint32_t address = StartAddress(scan) + static_cast<uint32_t>(index);
        const uint16_t word = scan.WordAt(index);
        switch (format) {
        case DisplayFormat::Unsigned: p = Single(Dialog::Register, address, word); break;
        case DisplayFormat::Integer: p = Single(Dialog::Integer, address, static_cast<int16_t>(word)); break;
        case DisplayFormat::Binary: p = Single(Dialog::Bits, address, word); break;
        default: {
            const FormatInfo* f = FindFormat(format);
            // Size is tested first, so Multi gets every format wider than one register.
            // Single-register text comes next, and a format that is unknown or matches neither
            // test is edited as hex.
            if (f && f->registers > 1)
                p = Multi(scan, index, *f, format);
            else if (f && f->kind == ValueKind::Text)
                p = TextPlan(scan, index, f->order.swapBytes);
            else
                p = Single(Dialog::Hex, address, word);
            break;
        }
        }
    }
    p.node = scan.node;
    return p;
}

std::vector<uint16_t> Words(const Plan& plan, int64_t integer, float number)
{
    switch (plan.operation) {
    case Operation::Coil: return {static_cast<uint16_t>(integer != 0 ? 1 : 0)};
    // The mask keeps the two's complement pattern, so -2 goes out as 0xFFFE.
    case Operation::Register: return {static_cast<uint16_t>(integer & 0xFFFF)};
    case Operation::LongRegisters: {
        const uint32_t v =
            plan.dialog == Dialog::Float ? RegisterOrder::FloatBits(number) : static_cast<uint32_t>(integer);
        std::vector<uint16_t> words(2);
        // Low word first is fixed here, matching the join in WideArea; plan.msrf plays no part.
        RegisterOrder::Split32(v, false, words.data());
        return words;
    }
    case Operation::Registers: break;
    }
    // Expects a plan from Multi, with a count of 2 or 4. Text plans belong in TextWords: their
    // count can be 1, while the 32-bit split fills two words.
    std::vector<uint16_t> words(static_cast<std::size_t>(plan.count));
    // Must precede the test for four registers: a double also has count 4, but its edited value is
    // in number, not integer.
    if (plan.doubleValue) {
        // The value is edited in single precision and widened for the write.
        RegisterOrder::Split64(RegisterOrder::DoubleBits(static_cast<double>(number)), plan.msrf, words.data(),
                               plan.swapBytes);
        return words;
    }
    if (plan.count == 4) {
        RegisterOrder::Split64(static_cast<uint64_t>(integer), plan.msrf, words.data(), plan.swapBytes);
        return words;
    }
    const uint32_t v = plan.dialog == Dialog::Float ? RegisterOrder::FloatBits(number) : static_cast<uint32_t>(integer);
    RegisterOrder::Split32(v, plan.msrf, words.data(), plan.swapBytes);
    return words;
}

std::vector<uint16_t> TextWords(const Plan& plan, const std::string& typed)
{
    const std::size_t length = std::min<std::size_t>(typed.size(), kMaxTextChars);
    // Sized by the typed text, not by plan.count, so a longer text covers more registers. An odd
    // length leaves the last spare byte 0, and an empty text writes one zero register.
    std::vector<uint16_t> words(std::max<std::size_t>(1, (length + 1) / 2), 0);
    for (std::size_t k = 0; k < length; ++k) {
        const auto byte = static_cast<uint16_t>(static_cast<unsigned char>(typed[k]));
        // Even characters take the high byte unless bytes are swapped: "ABC" gives 0x4142, 0x4300,
        // or swapped 0x4241, 0x0043. This mirrors the reading in TextPlan.
        const bool high = (k % 2 == 0) != plan.swapBytes;
        words[k / 2] |= high ? static_cast<uint16_t>(byte << 8) : byte;
    }
    return words;
}

} // namespace PointWrite
