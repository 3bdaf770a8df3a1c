/*
 * Converts between Modbus registers and the text of a value in a display format. Read joins the
 * format's registers into one 64-bit integer and prints it according to the format's kind; Words
 * parses the text into such an integer and Split cuts it back into registers. Join and Split
 * follow the same register and byte order, so they must change together. Text formats bypass both
 * and handle their characters word by word.
 */
#include "automation/ValueAs.h"

#include "link/CModbusMsg.h"
#include "scan/FormatTable.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <charconv>
#include <limits>

namespace ValueAs {
namespace {

// 0x1234 becomes 0x3412. The shifts work on int, and the cast drops what moved above bit 15.
uint16_t Swap(uint16_t w)
{
    return static_cast<uint16_t>((w << 8) | (w >> 8));
}

// Registers 0x1122 and 0x3344 give 0x11223344 with the high register first, 0x33441122 with the
// low one first, and 0x22114433 with the high one first and bytes swapped. Bits above the format's
// registers stay zero.
uint64_t Join(const CModbusMsg& r, int index, const FormatInfo& f)
{
    uint64_t v = 0;
    for (int k = 0; k < f.registers; ++k) {
        const uint16_t w = f.order.swapBytes ? Swap(r.WordAt(index + k)) : r.WordAt(index + k);
        if (f.order.lowRegisterFirst)
            v |= uint64_t{w} << (16 * k);
        else
            v = (v << 16) | w;
    }
    return v;
}

// The reverse of Join. For 0x11223344 in two registers, k = 0 takes 0x3344, which goes to index 1
// with the high register first and to index 0 with the low one first.
std::vector<uint16_t> Split(uint64_t v, const FormatInfo& f)
{
    std::vector<uint16_t> words(static_cast<std::size_t>(f.registers));
    for (int k = 0; k < f.registers; ++k) {
        // k = 0: the least significant quarter.
        auto w = static_cast<uint16_t>(v >> (16 * k));
        if (f.order.swapBytes)
            w = Swap(w);
        words[static_cast<std::size_t>(f.order.lowRegisterFirst ? k : f.registers - 1 - k)] = w;
    }
    return words;
}

template <typename T>
QString Shortest(T v)
{
    // The shortest form of a float or double is far below 64 characters, so to_chars cannot run
    // out of room here.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return QString::fromLatin1(text, result.ptr - text);
}

bool ParseSigned(const QString& t, int64_t min, int64_t max, int64_t& v)
{
    bool ok = false;
    v = t.trimmed().toLongLong(&ok, 10);
    return ok && v >= min && v <= max;
}

bool ParseUnsigned(const QString& t, uint64_t max, uint64_t& v)
{
    const QString s = t.trimmed();
    bool ok = false;
    // A text with a sign is not parsed at all, so ok stays false and even "+5" is refused.
    v = s.startsWith(u'-') || s.startsWith(u'+') ? 0 : s.toULongLong(&ok, 10);
    return ok && v <= max;
}

} // namespace

bool Read(const CModbusMsg& r, int index, int format, QString& text)
{
    const FormatInfo* f = FindFormat(format);
    // With a quantity of 10, a four-register format can start at index 6 at the latest; index 7
    // would need an eleventh register.
    if (!f || index < 0 || index + f->registers > r.quantity)
        return false;
    const uint64_t v = Join(r, index, *f);
    switch (f->kind) {
    case ValueKind::Binary: text = QStringLiteral("%1").arg(v, 16, 2, QLatin1Char('0')); break;
    case ValueKind::Hex: text = QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); break;
    case ValueKind::Unsigned:
    case ValueKind::ULong:
    case ValueKind::UInt64: text = QString::number(static_cast<qulonglong>(v)); break;
    // Join does not extend the sign, so the cast to the format's own width does it: 0xFFFF prints
    // as -1 here but as 65535 in the unsigned case.
    case ValueKind::Integer: text = QString::number(static_cast<int16_t>(v)); break;
    case ValueKind::Long: text = QString::number(static_cast<int32_t>(v)); break;
    case ValueKind::Int64: text = QString::number(static_cast<qlonglong>(static_cast<int64_t>(v))); break;
    case ValueKind::Float: text = Shortest(std::bit_cast<float>(static_cast<uint32_t>(v))); break;
    case ValueKind::Double: text = Shortest(std::bit_cast<double>(v)); break;
    case ValueKind::Text: {
        text.clear();
        for (int i = index; i < r.quantity && i < CModbusMsg::kDataWords; ++i) {
            const uint16_t w = f->order.swapBytes ? Swap(r.WordAt(i)) : r.WordAt(i);
            // The high byte is the first character, so 0x4142 reads as "AB". A zero in either half
            // ends the text.
            const char16_t first = w >> 8;
            const char16_t second = w & 0xFF;
            if (first == 0)
                break;
            text.append(QChar(first));
            if (second == 0)
                break;
            text.append(QChar(second));
        }
        break;
    }
    }
    return true;
}

bool Words(int format, const QString& value, std::vector<uint16_t>& words, QString& error)
{
    const FormatInfo* f = FindFormat(format);
    if (!f) {
        error = QStringLiteral("No display format %1").arg(format);
        return false;
    }
    const QString t = value.trimmed();
    int64_t s = 0;
    uint64_t u = 0;
    bool ok = false;
    switch (f->kind) {
    case ValueKind::Binary:
        u = t.toULongLong(&ok, 2);
        // The length limit also counts leading zeros: 16 digits pass, 17 are refused whatever
        // their value.
        ok = ok && t.size() <= 16;
        break;
    case ValueKind::Hex: {
        const QString digits = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2) : t;
        u = digits.toULongLong(&ok, 16);
        ok = ok && u <= 0xFFFF;
        break;
    }
    case ValueKind::Unsigned: ok = ParseUnsigned(t, 0xFFFF, u); break;
    case ValueKind::ULong: ok = ParseUnsigned(t, 0xFFFFFFFFu, u); break;
    case ValueKind::UInt64: ok = ParseUnsigned(t, std::numeric_limits<uint64_t>::max(), u); break;
    case ValueKind::Integer:
        ok = ParseSigned(t, -32768, 32767, s);
        // A negative number turns into a 64-bit pattern with all upper bits set. Split takes only
        // the format's registers, so -1 ends up as 0xFFFF.
        u = static_cast<uint64_t>(s);
        break;
    case ValueKind::Long:
        ok = ParseSigned(t, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), s);
        u = static_cast<uint32_t>(s);
        break;
    case ValueKind::Int64:
        ok = ParseSigned(t, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), s);
        u = static_cast<uint64_t>(s);
        break;
    case ValueKind::Float: {
        const double d = t.toDouble(&ok);
        // A finite number beyond float's range has no float to be: refuse it
        // rather than write infinity.
        ok = ok && !(std::isfinite(d) && std::abs(d) > std::numeric_limits<float>::max());
        // A typed "inf" or "nan" gets this far as a valid value, since the range check applies to
        // finite numbers only.
        u = std::bit_cast<uint32_t>(static_cast<float>(d));
        break;
    }
    case ValueKind::Double: u = std::bit_cast<uint64_t>(t.toDouble(&ok)); break;
    case ValueKind::Text: {
        // The characters as typed, blanks included.
        if (value.size() > kMaxTextChars) {
            error = QStringLiteral("Text longer than %1 characters").arg(kMaxTextChars);
            return false;
        }
        // Rounds up to whole registers: five characters take three. An empty text still takes one
        // register, holding zero, which Read gives back as empty.
        words.assign(static_cast<std::size_t>(std::max<qsizetype>(1, (value.size() + 1) / 2)), 0);
        for (qsizetype k = 0; k < value.size(); ++k) {
            const char16_t c = value[k].unicode();
            if (c > 0xFF) {
                error = QStringLiteral("Character %1 has no 8-bit code").arg(k + 1);
                return false;
            }
            // Even positions go to the high byte, or to the low byte when the format swaps bytes:
            // "AB" becomes 0x4142 or 0x4241. The unused half after an odd count stays zero, where
            // Read stops.
            const bool high = (k % 2 == 0) != f->order.swapBytes;
            words[static_cast<std::size_t>(k / 2)] |= static_cast<uint16_t>(high ? c << 8 : c);
        }
        return true;
    }
    }
    if (!ok) {
        error = QStringLiteral("\"%1\" is no value of %2").arg(value, QString::fromLatin1(f->name));
        return false;
    }
    words = Split(u, *f);
    return true;
}

} // namespace ValueAs
