/*
 * Converts between typed hexadecimal text and 16- or 32-bit values. Both parsers run Accumulate,
 * which checks each character, and then apply their own width rule; the output value is assigned
 * only once the text has been accepted.
 */
#include "writes/HexEntry.h"

namespace HexEntry {
namespace {
// Accumulates the digits into a 64-bit value; false on a character that is
// not a hex digit or a text longer than the field takes.
bool Accumulate(const QString& text, uint64_t& value, int& significant)
{
    if (text.size() > kMaxChars)
        return false;
    value = 0;
    significant = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = 10 + (c - u'a');
        else if (c >= u'A' && c <= u'F')
            digit = 10 + (c - u'A');
        if (digit < 0)
            return false;
        // Leading zeros are not counted, so 0000000012AB has four significant digits and passes
        // the limit of eight in Parse32.
        if (significant > 0 || digit != 0)
            ++significant;
        // Nineteen digits exceed 64 bits and the first ones shift out. Results stay right because
        // Parse16 wants the low 16 bits and Parse32 rejects by digit count.
        value = (value << 4) | static_cast<uint64_t>(digit);
    }
    return true;
}
} // namespace

bool Parse16(const QString& text, uint16_t& value)
{
    uint64_t v = 0;
    int significant = 0;
    if (!Accumulate(text, v, significant))
        return false;
    value = static_cast<uint16_t>(v & 0xFFFF);
    return true;
}

bool Parse32(const QString& text, uint32_t& value)
{
    uint64_t v = 0;
    int significant = 0;
    if (!Accumulate(text, v, significant) || significant > 8)
        return false;
    value = static_cast<uint32_t>(v);
    return true;
}

QString Text16(uint16_t value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper();
}

QString Text32(uint32_t value)
{
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace HexEntry
