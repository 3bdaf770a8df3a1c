/*
 * Works out how a block of coils or registers is edited and turned into the words of one write.
 * The Choice from ChooseRegisterEditor or CoilEditor steers the later steps: AssembleFloats and
 * SplitFloats take the value size, word order and byte swap from it, RequestWords the width of
 * each point. In between, the block is a vector with one uint32_t per point, filled by Prefill and
 * changed through the row or float conversions. No state is kept between calls.
 */
#include "writes/BlockWrite.h"

#include "link/CModbusMsg.h"
#include "scan/ValueFormat.h"
#include "writes/HexEntry.h"
#include "writes/RegisterOrder.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace BlockWrite {
namespace F = DisplayFormat;

Choice ChooseRegisterEditor(int format, bool wide32, uint32_t start, int count)
{
    Choice c;
    c.values = count;
    if (wide32) {
        // The start address alone picks the area. From 7000 on each point is a 32-bit float, from
        // 5000 to 6999 a 32-bit integer, and below 5000 a plain 16-bit register even with wide32
        // set.
        if (start >= kFloatArea) {
            c.editor = Editor::Floats;
            c.registersPerValue = 1;
            c.longWrite = true;
        } else {
            c.longWrite = start >= kLongArea;
            // Long points have no signed rows, so Integer shows as Unsigned there. Below 5000,
            // Binary shares the hex rows and float formats fall back to Unsigned.
            c.mode = c.longWrite ? (format == F::Hex ? RowMode::Hex : RowMode::Unsigned)
                                 : (format == F::Binary || format == F::Hex ? RowMode::Hex
                                    : format == F::Integer                  ? RowMode::Signed
                                                                            : RowMode::Unsigned);
        }
        return c;
    }
    // Floats and doubles in every byte order get the float editor.
    if (const FormatInfo* f = FindFormat(format); f && (f->kind == ValueKind::Float || f->kind == ValueKind::Double)) {
        c.editor = Editor::Floats;
        c.registersPerValue = f->registers;
        c.msrf = RegisterOrder::MostSignificantFirst(format);
        c.swapBytes = f->order.swapBytes;
        // Only whole values are offered: 7 registers of two-register floats give 3 values and
        // leave the seventh out of the editor. A count too small for one value still gives 1.
        c.values = std::max(1, count / c.registersPerValue);
        return c;
    }
    switch (format) {
    case F::Binary:
    case F::Hex: c.mode = RowMode::Hex; break;
    case F::Integer: c.mode = RowMode::Signed; break;
    default: c.mode = RowMode::Unsigned; break;
    }
    return c;
}

Choice CoilEditor(int count)
{
    Choice c;
    c.editor = Editor::Coils;
    c.values = count;
    return c;
}

std::vector<uint32_t> Prefill(const CModbusMsg& scan, bool coils, uint32_t start, int entries, bool wide32)
{
    std::vector<uint32_t> out(static_cast<size_t>(std::max(entries, 0)), 0);
    const bool ofKind =
        coils ? scan.function == TQ_FN_READ_COILS || scan.function == TQ_FN_READ_DISCRETE_INPUTS
              : scan.function == TQ_FN_READ_HOLDING_REGISTERS || scan.function == TQ_FN_READ_INPUT_REGISTERS;
    if (!ofKind)
        return out;
    // A scan address of 0 counts as point 65536. Signed 64-bit arithmetic lets points before the
    // poll come out negative: with first 100 and start 98, entries 0 and 1 stay 0 and entry 2
    // takes the first polled point.
    const int64_t first = scan.address == 0 ? 65536 : scan.address;
    for (int j = 0; j < entries; ++j) {
        const int64_t offset = int64_t{start} + j - first;
        if (offset < 0 || offset >= scan.quantity)
            continue;
        const int i = static_cast<int>(offset);
        // Element 3 of a wide poll sits in words 6 and 7; words 0x5678 and 0x1234 join to
        // 0x12345678.
        out[static_cast<size_t>(j)] =
            wide32 ? uint32_t{scan.WordAt(2 * i)} | uint32_t{scan.WordAt(2 * i + 1)} << 16 : scan.WordAt(i);
    }
    return out;
}

std::vector<float> AssembleFloats(const std::vector<uint32_t>& registers, const Choice& c)
{
    std::vector<float> values(static_cast<size_t>(c.values), 0.0f);
    for (int k = 0; k < c.values; ++k) {
        const size_t at = static_cast<size_t>(k * c.registersPerValue);
        // Registers past the end of the vector read as 0, so a short block still yields c.values
        // numbers.
        const auto word = [&](int n) -> uint16_t {
            const size_t i = at + static_cast<size_t>(n);
            return i < registers.size() ? static_cast<uint16_t>(registers[i]) : uint16_t{0};
        };
        // One entry holds all 32 bits of the float here, so it bypasses word(), which would cut it
        // to 16.
        if (c.registersPerValue == 1) {
            values[static_cast<size_t>(k)] = RegisterOrder::BitsFloat(at < registers.size() ? registers[at] : 0);
        } else if (c.registersPerValue == 2) {
            const uint16_t w[2] = {word(0), word(1)};
            values[static_cast<size_t>(k)] = RegisterOrder::BitsFloat(RegisterOrder::Join32(w, c.msrf, c.swapBytes));
        } else {
            const uint16_t w[4] = {word(0), word(1), word(2), word(3)};
            values[static_cast<size_t>(k)] =
                static_cast<float>(RegisterOrder::BitsDouble(RegisterOrder::Join64(w, c.msrf, c.swapBytes)));
        }
    }
    return values;
}

void SplitFloats(const std::vector<float>& values, const Choice& c, std::vector<uint32_t>& registers)
{
    const size_t need = static_cast<size_t>(c.values * c.registersPerValue);
    // Growing up front keeps the indexed writes below in bounds; a longer vector is never
    // shortened.
    if (registers.size() < need)
        registers.resize(need, 0);
    for (int k = 0; k < c.values && k < static_cast<int>(values.size()); ++k) {
        const size_t at = static_cast<size_t>(k * c.registersPerValue);
        const float v = values[static_cast<size_t>(k)];
        if (c.registersPerValue == 1) {
            registers[at] = RegisterOrder::FloatBits(v);
            continue;
        }
        uint16_t w[4] = {};
        if (c.registersPerValue == 2)
            RegisterOrder::Split32(RegisterOrder::FloatBits(v), c.msrf, w, c.swapBytes);
        else
            RegisterOrder::Split64(RegisterOrder::DoubleBits(static_cast<double>(v)), c.msrf, w, c.swapBytes);
        for (int n = 0; n < c.registersPerValue; ++n)
            registers[at + static_cast<size_t>(n)] = w[n];
    }
}

QString RowText(RowMode mode, uint16_t value)
{
    switch (mode) {
    case RowMode::Hex: return HexEntry::Text16(value);
    // The cast restores the sign and blanks fill up to five places, so 0xFFFB shows as -5 after
    // three blanks.
    case RowMode::Signed: return QStringLiteral("%1").arg(static_cast<int16_t>(value), 5);
    case RowMode::Unsigned: break;
    }
    return QStringLiteral("%1").arg(value, 5, 10, QLatin1Char('0'));
}

bool ReadRow(RowMode mode, const QString& text, uint16_t& value)
{
    if (mode == RowMode::Hex)
        return HexEntry::Parse16(text, value);
    // Text that holds no number at all is refused like one out of range.
    bool number = false;
    // Parsing into 64 bits lets 70000 reach the range test instead of wrapping to 4464. The
    // caller's value changes only if the test passes; -1 in a signed row is stored as 0xFFFF.
    const qlonglong v = text.trimmed().toLongLong(&number, 10);
    if (!number)
        return false;
    const bool ok = mode == RowMode::Signed ? v >= -32767 && v <= 32767 : v >= 0 && v <= 65535;
    if (ok)
        value = static_cast<uint16_t>(v);
    return ok;
}

QString RowMessage(RowMode mode)
{
    switch (mode) {
    case RowMode::Hex: return QString::fromLatin1(HexEntry::kMessage16);
    case RowMode::Signed: return QStringLiteral("Please Enter a Value between -32767 and 32767");
    case RowMode::Unsigned: break;
    }
    return QStringLiteral("Please Enter a Value between 0000 and 65535");
}

QString RowCaption(RowMode mode)
{
    return mode == RowMode::Hex ? QString::fromLatin1(HexEntry::kCaption) : QStringLiteral("Invalid Character");
}

QString FloatText(float value)
{
    // Two decimals are shown, so reading the text of 3.14159 back gives 3.14.
    return QString::asprintf("%3.2f", static_cast<double>(value));
}

bool ReadFloat(const QString& text, float& value)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // A number past the float range would go out as an infinity.
    if (!ok || (std::isfinite(v) && std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())))
        return false;
    value = static_cast<float>(v);
    return true;
}

std::vector<uint16_t> RequestWords(const Choice& c, const std::vector<uint32_t>& registers, int count)
{
    std::vector<uint16_t> words;
    const auto reg = [&](int i) {
        return i < static_cast<int>(registers.size()) ? registers[static_cast<size_t>(i)] : 0u;
    };
    // Here count means points, so 10 points make 20 words. Each goes out low word first:
    // 0x12345678 becomes 0x5678, 0x1234.
    if (c.longWrite) {
        for (int i = 0; i < count; ++i) {
            // The 16-bit editor over 32-bit points extends its values with zeros.
            const uint32_t v = c.editor == Editor::Registers ? reg(i) & 0xFFFF : reg(i);
            words.push_back(static_cast<uint16_t>(v & 0xFFFF));
            words.push_back(static_cast<uint16_t>(v >> 16));
        }
        return words;
    }
    for (int i = 0; i < count; ++i)
        words.push_back(static_cast<uint16_t>(reg(i)));
    return words;
}

QString Number4(uint32_t value)
{
    // Four digits is a minimum: 7 gives 0007, while 65536 is shown in full.
    return QStringLiteral("%1").arg(value, 4, 10, QLatin1Char('0'));
}

} // namespace BlockWrite
