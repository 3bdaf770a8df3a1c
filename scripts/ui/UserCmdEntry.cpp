/*
 * Turns typed text into byte values and byte values back into text, with no widget and no state
 * kept between calls. ReadByteField reads one 0..255 value and ReadData a run of bytes or plain
 * text; both take digits from DigitValue, so one rule decides what a digit is. A refusal comes
 * back in the result, as nullopt or as an error string beside the bytes read so far.
 */
#include "scripts/ui/UserCmdEntry.h"

#include <QStringView>

namespace UserCmdEntry {
namespace {
// Only ASCII digits and letters count. The last test drops digits too big for the base: 'A' gives
// 10 in hex but -1 in decimal.
int DigitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    int d = -1;
    if (u >= '0' && u <= '9')
        d = u - '0';
    else if (u >= 'A' && u <= 'F')
        d = u - 'A' + 10;
    else if (u >= 'a' && u <= 'f')
        d = u - 'a' + 10;
    return d < base ? d : -1;
}
} // namespace

std::optional<uint8_t> ReadByteField(const QString& full, bool hexDigits)
{
    const QStringView text = QStringView(full).left(kFieldChars);
    if (hexDigits) {
        // Nothing is refused here: "1F" gives 31, "5" gives 5, "G5" gives 0 * 16 + 5 = 5 and empty
        // text gives 0.
        const int first = text.isEmpty() ? -1 : DigitValue(text[0], 16);
        const int second = text.size() < 2 ? -1 : DigitValue(text[1], 16);
        const int high = first < 0 ? 0 : first;
        return static_cast<uint8_t>(second < 0 ? high : high * 16 + second);
    }
    // Leading blanks and a sign, then digits; anything after them is ignored.
    qsizetype k = 0;
    while (k < text.size() && text[k].isSpace())
        ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == QLatin1Char('+') || text[k] == QLatin1Char('-')))
        negative = text[k++] == QLatin1Char('-');
    int64_t value = 0;
    bool digits = false;
    for (; k < text.size(); ++k) {
        const int d = DigitValue(text[k], 10);
        if (d < 0)
            break;
        digits = true;
        value = std::min<int64_t>(value * 10 + d, 1000); // past 255 is past 255
    }
    // "-0" passes as 0, while "-5" and "256" are refused.
    if (!digits || (negative && value != 0) || value > 255)
        return std::nullopt;
    return static_cast<uint8_t>(value);
}

DataResult ReadData(const QString& full, bool byteEntry, bool hexDigits)
{
    DataResult r;
    if (!byteEntry) {
        r.data = full.left(kMaxData).toLatin1();
        return r;
    }
    const QStringView text = QStringView(full).left(kDataChars);
    const int base = hexDigits ? 16 : 10;
    int number = 0;
    bool pending = false;
    for (const QChar c : text) {
        const int d = DigitValue(c, base);
        if (d >= 0) {
            number = number * base + d;
            pending = true;
            // Tested after each digit, so number never grows past 255 * 16 + 15 and cannot
            // overflow.
            if (number > 255) {
                r.error = QString::fromLatin1(kValueTooLarge);
                return r;
            }
            continue;
        }
        if (!pending) {
            r.error = QString::fromLatin1(kInvalidCharacter);
            return r;
        }
        if (r.data.size() < kMaxData)
            r.data.append(static_cast<char>(number));
        number = 0;
        pending = false;
    }
    // The last number needs no separator: "1 2" and "1 2 " both give two bytes.
    if (pending && r.data.size() < kMaxData)
        r.data.append(static_cast<char>(number));
    return r;
}

QString ByteText(uint8_t value, bool hex)
{
    return hex ? QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper() : QString::number(value);
}

} // namespace UserCmdEntry
