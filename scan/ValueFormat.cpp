/*
 * Turns the 16-bit words of a reply into cell texts, point labels, traffic byte texts and floats.
 * A cell goes from FormatCell through FormatCellChars, which sorts out bit data first, then 32-bit
 * register connections, then the standard formats, whose default case ends in the format table.
 * DecodeValue repeats that choice for numbers but counts whole values instead of words, so a new
 * format or address area has to be handled on both paths. The char helpers share no state: they
 * write a terminated text into the caller's buffer and return its length without the terminator.
 */
#include "scan/ValueFormat.h"

#include "link/CModbusMsg.h"
#include "scan/FormatTable.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr char kOutOfRange[] = "  ?????";
constexpr double kFloatLimit = 999999999.99;
// Both thresholds are compared strictly and leave zero out: 99999.0 itself still prints as
// "99999.0000", while 100000.0 prints as "1.00e+05".
constexpr double kExponentSmall = 0.001;
constexpr double kExponentLarge = 99999.0;

// Start addresses of the DANIEL/ENRON/OMNI 32-bit register areas.
constexpr int kWideIntFirst = 5001;
constexpr int kWideIntLast = 5999;
// Exclusive, unlike the two integer bounds: 7000 is an ordinary register and 7001 starts the float
// area.
constexpr int kWideFloatAbove = 7000;

constexpr int kCellBuffer = kMaxCellChars + 1;
constexpr double kDoubleTooWide = 1e39;
// Below kDoubleTooWide "  %f" needs at most 50 characters.
constexpr int kDoubleScratch = 64;

bool IsBitType(int function)
{
    return function == TQ_FN_READ_COILS || function == TQ_FN_READ_DISCRETE_INPUTS;
}

// The terminator is copied too, so out needs one byte more than the returned length.
int Copy(char* out, const char* text)
{
    const std::size_t length = std::strlen(text);
    std::memcpy(out, text, length + 1);
    return static_cast<int>(length);
}

int Empty(char* out)
{
    out[0] = '\0';
    return 0;
}

// The historical texts pad with blanks and then turn chosen blanks into zeros.
void ZeroBlanks(char* text, int first, int last)
{
    // Both ends are inclusive and the terminator stops the loop early. With 1 to 3, "4   5:"
    // becomes "40005:", while "465536:" has no blanks and stays as it is.
    for (int c = first; c <= last && text[c] != '\0'; ++c)
        if (text[c] == ' ')
            text[c] = '0';
}

// The words 0x5678, 0x1234 give 0x12345678. The cast comes before the shift because a uint16_t
// promotes to int, where a set top bit would be shifted into the sign.
uint32_t Lsrf32(const CModbusMsg& r, int i)
{
    return static_cast<uint32_t>(r.WordAt(i)) | (static_cast<uint32_t>(r.WordAt(i + 1)) << 16);
}

// The mirror of Lsrf32: the words 0x5678, 0x1234 give 0x56781234.
uint32_t Msrf32(const CModbusMsg& r, int i)
{
    return (static_cast<uint32_t>(r.WordAt(i)) << 16) | static_cast<uint32_t>(r.WordAt(i + 1));
}

// Walks from the last word down, so that word i ends in the lowest 16 bits: the words 1, 2, 3, 4
// give 0x0004000300020001.
uint64_t Lsrf64(const CModbusMsg& r, int i)
{
    uint64_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 16) | r.WordAt(i + k);
    return v;
}

uint64_t Msrf64(const CModbusMsg& r, int i)
{
    uint64_t v = 0;
    for (int k = 0; k < 4; ++k)
        v = (v << 16) | r.WordAt(i + k);
    return v;
}

// A value of `registers` words from word i on, in any byte order.
uint64_t Assemble(const CModbusMsg& r, int i, int registers, ByteOrder order)
{
    uint64_t v = 0;
    for (int k = 0; k < registers; ++k) {
        uint16_t w = r.WordAt(i + k);
        // Bytes are swapped within each register before it is placed, so both options combine
        // freely. The words 0x1122, 0x3344 give 0x22114433 with swapBytes alone and 0x33441122
        // with lowRegisterFirst alone.
        if (order.swapBytes)
            w = static_cast<uint16_t>((w << 8) | (w >> 8));
        // The word is widened first because the shift reaches 48 for the fourth register. With two
        // registers the upper 32 bits stay zero, so callers can narrow the result without loss.
        if (order.lowRegisterFirst)
            v |= uint64_t{w} << (16 * k);
        else
            v = (v << 16) | w;
    }
    return v;
}

// The bits are copied, not converted: 0x3F800000 becomes 1.0f. memcpy does this without breaking
// the aliasing rules that a pointer cast would.
float FloatFromBits(uint32_t bits)
{
    float v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double DoubleFromBits(uint64_t bits)
{
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// Narrowing a double beyond the float range is undefined; saturate to infinity instead.
float ToFloat(double v)
{
    // NaN fails both comparisons and reaches the plain cast, which keeps it a NaN.
    if (v > static_cast<double>(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (v < -static_cast<double>(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

int BitText(char* out, uint16_t word)
{
    return Copy(out, word != 0 ? " <1>" : " <0>");
}

int BinaryText(char* out, uint16_t word)
{
    out[0] = ' ';
    out[1] = '<';
    // Highest bit first: 0x8001 gives " <1000000000000001>".
    for (int bit = 0; bit < 16; ++bit)
        out[2 + bit] = (word & (0x8000u >> bit)) ? '1' : '0';
    out[18] = '>';
    out[19] = '\0';
    return 19;
}

int HexText(char* out, uint16_t word)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out[0] = ' ';
    out[1] = '<';
    // Takes the highest nibble first, with shifts of 12, 8, 4 and 0, so leading zeros stay: 0x01AF
    // gives " <01AFH>".
    for (int nibble = 0; nibble < 4; ++nibble)
        out[2 + nibble] = kDigits[(word >> (12 - 4 * nibble)) & 0xF];
    out[6] = 'H';
    out[7] = '>';
    out[8] = '\0';
    return 8;
}

// " <" + v right-aligned in width + ">", like " <%*d>" (blank fill) or
// " <%0*d>" (zero fill, sign first). Hand-made: this runs for every cell of
// every repaint, and printf's format parsing is most of its cost.
// Inlined into each caller: the grid's hot path keeps its own copy, as it
// had before the byte orders shared these helpers.
#define KV_HOT [[gnu::always_inline]] inline

// Magnitude is 32 bits wide for the values that fit: its division by ten is
// cheaper than a 64-bit one.
template <typename Magnitude>
KV_HOT int BracketedMagnitude(char* out, bool negative, Magnitude magnitude, int width, bool zeroFill)
{
    // The largest 64-bit magnitude has 20 digits, so 24 places are enough. They are filled from
    // the last digit to the first and read backwards below.
    char digits[24];
    int count = 0;
    // The test comes after the first digit so that zero still yields "0".
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    // The width counts the sign but not the blank or the brackets. It is a minimum: a longer
    // number is written in full and makes the text wider.
    const int used = count + (negative ? 1 : 0);
    const int pad = width > used ? width - used : 0;
    int k = 0;
    out[k++] = ' ';
    out[k++] = '<';
    // Zeros must follow the sign and blanks must precede it: -5 in width 8 is "<-0000005>" with
    // zero fill and "<      -5>" with blank fill.
    if (negative && zeroFill)
        out[k++] = '-';
    for (int p = 0; p < pad; ++p)
        out[k++] = zeroFill ? '0' : ' ';
    if (negative && !zeroFill)
        out[k++] = '-';
    while (count > 0)
        out[k++] = digits[--count];
    out[k++] = '>';
    out[k] = '\0';
    return k;
}

KV_HOT int BracketedDecimal(char* out, int64_t v, int width, bool zeroFill)
{
    // Negated as unsigned, because the smallest int64_t has no positive counterpart and negating
    // it as signed would overflow. Here it gives 2^63, the right magnitude.
    const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    // Only the speed depends on this choice: magnitudes up to 4294967295 take the 32-bit division,
    // and the text is the same either way.
    if (magnitude <= 0xFFFFFFFFu)
        return BracketedMagnitude(out, v < 0, static_cast<uint32_t>(magnitude), width, zeroFill);
    return BracketedMagnitude(out, v < 0, magnitude, width, zeroFill);
}

// Two characters of one register, " <AB>"; a byte outside the printable ASCII
// range shows as '.', so a cell never carries control characters into the
// grid, a capture file or a printout.
int TextCell(char* out, uint16_t word, bool swapBytes)
{
    const auto printable = [](unsigned byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.'; };
    const unsigned high = word >> 8;
    const unsigned low = word & 0xFFu;
    out[0] = ' ';
    out[1] = '<';
    // The high byte comes first unless swapped: 0x4142 gives " <AB>", and " <BA>" with swapBytes.
    out[2] = printable(swapBytes ? low : high);
    out[3] = printable(swapBytes ? high : low);
    out[4] = '>';
    out[5] = '\0';
    return 5;
}

// " <%5d>" with the blanks after "<" turned into zeros: always five digits.
int UnsignedText(char* out, uint16_t word)
{
    return BracketedDecimal(out, word, 5, true);
}

// The word is read as two's complement: 0xFFFF gives " <   -1>". -32768 needs six places and makes
// its text one character wider than the rest.
int IntegerText(char* out, uint16_t word)
{
    return BracketedDecimal(out, static_cast<int16_t>(word), 5, false);
}

KV_HOT int FloatText(char* out, float value)
{
    const double v = value;
    // Infinity is caught here. NaN fails both comparisons, and also those for the exponent, so it
    // is left to the fixed-point format.
    if (v < -kFloatLimit || v > kFloatLimit)
        return Copy(out, kOutOfRange);
    // Zero is excluded by name, otherwise it would count as a tiny value and print with an
    // exponent instead of as "0.0000".
    const bool exponent =
        v != 0.0 && ((-kExponentSmall < v && v < kExponentSmall) || v > kExponentLarge || v < -kExponentLarge);
    return std::snprintf(out, kCellBuffer, exponent ? "  %3.2e" : "  %5.4f", v);
}

KV_HOT int DoubleText(char* out, double value)
{
    // From 1e39 on the integer part alone has 40 digits, so the text cannot fit;
    // skip printing hundreds of digits only to throw them away.
    if (std::isfinite(value) && std::fabs(value) >= kDoubleTooWide)
        return Copy(out, kOutOfRange);
    char scratch[kDoubleScratch];
    const int length = std::snprintf(scratch, sizeof scratch, "  %f", value);
    // The length decides, not the value, so the sign matters near the limit. 2e38 takes two
    // blanks, 39 digits, the point and six decimals, 48 in all, and fits; -2e38 takes 49 and shows
    // as out of range. out is written only after this check, since scratch is larger than a cell
    // buffer.
    if (length < 0 || length > kMaxCellChars)
        return Copy(out, kOutOfRange);
    std::memcpy(out, scratch, static_cast<std::size_t>(length) + 1);
    return length;
}

// Single-register formats; a multi-register format falls back to the unsigned text.
int SingleRegisterText(char* out, uint16_t word, int displayFormat)
{
    switch (displayFormat) {
    case DisplayFormat::Binary: return BinaryText(out, word);
    case DisplayFormat::Hex: return HexText(out, word);
    case DisplayFormat::Integer: return IntegerText(out, word);
    case DisplayFormat::Text: return TextCell(out, word, false);
    case DisplayFormat::TextSwapped: return TextCell(out, word, true);
    default: return UnsignedText(out, word);
    }
}

// The formats after the historical twelve, through the format table.
[[gnu::noinline]] int OrderedRegisterText(char* out, const CModbusMsg& r, int i, int displayFormat)
{
    const FormatInfo* f = FindFormat(displayFormat);
    // A code that is not in the table gives an empty cell, not a guess at a number.
    if (!f)
        return Empty(out);
    if (f->kind == ValueKind::Text)
        return TextCell(out, r.WordAt(i), f->order.swapBytes);
    const int span = f->registers;
    // A value is shown only in the cell of its first register, and only when its last register is
    // inside the reply. With four registers and quantity 6, item 0 has a text, items 1 to 3 are
    // empty, and so is item 4, because it would need word 7.
    if (i % span != 0 || i + span - 1 >= r.quantity)
        return Empty(out);
    const uint64_t bits = Assemble(r, i, span, f->order);
    switch (f->kind) {
    case ValueKind::Float: return FloatText(out, FloatFromBits(static_cast<uint32_t>(bits)));
    case ValueKind::Long: return BracketedDecimal(out, static_cast<int32_t>(bits), 10, false);
    case ValueKind::ULong: return BracketedDecimal(out, static_cast<uint32_t>(bits), 10, false);
    case ValueKind::Double: return DoubleText(out, DoubleFromBits(bits));
    case ValueKind::Int64: return BracketedDecimal(out, static_cast<int64_t>(bits), 20, false);
    // Goes past BracketedDecimal on purpose: its parameter is signed, so a value from 2^63 on
    // would come out negative.
    case ValueKind::UInt64: return BracketedMagnitude<uint64_t>(out, false, bits, 20, false);
    default: return Empty(out);
    }
}

int StandardRegisterText(char* out, const CModbusMsg& r, int i, int displayFormat)
{
    const int n = r.quantity;
    // Registers pair up from the start of the reply, not by address. With quantity 5 the pairs
    // start at items 0 and 2; item 4 has no partner and stays empty.
    const bool pairStart = i % 2 == 0 && i + 1 < n;
    switch (displayFormat) {
    // The one-register formats straight to their texts: the most painted cells.
    case DisplayFormat::Binary: return BinaryText(out, r.WordAt(i));
    case DisplayFormat::Hex: return HexText(out, r.WordAt(i));
    case DisplayFormat::Unsigned: return UnsignedText(out, r.WordAt(i));
    case DisplayFormat::Integer: return IntegerText(out, r.WordAt(i));
    case DisplayFormat::FloatLsrf:
    case DisplayFormat::FloatMsrf:
        if (!pairStart)
            return Empty(out);
        return FloatText(out, FloatFromBits(displayFormat == DisplayFormat::FloatLsrf ? Lsrf32(r, i) : Msrf32(r, i)));
    case DisplayFormat::LongLsrf:
    case DisplayFormat::LongMsrf:
        if (!pairStart)
            return Empty(out);
        // The cast to int32_t has to come before the widening to 64 bits: 0xFFFFFFFF then prints
        // as -1 and not as 4294967295, which is what the unsigned formats below show.
        return BracketedDecimal(
            out, static_cast<int32_t>(displayFormat == DisplayFormat::LongLsrf ? Lsrf32(r, i) : Msrf32(r, i)), 10,
            false);
    case DisplayFormat::ULongLsrf:
    case DisplayFormat::ULongMsrf:
        if (!pairStart)
            return Empty(out);
        return BracketedDecimal(out, displayFormat == DisplayFormat::ULongLsrf ? Lsrf32(r, i) : Msrf32(r, i), 10,
                                false);
    case DisplayFormat::DoubleLsrf:
    case DisplayFormat::DoubleMsrf:
        // Same rule as for pairs, in groups of four: with quantity 6 only item 0 has a text.
        if (i % 4 != 0 || i + 3 >= n)
            return Empty(out);
        return DoubleText(out,
                          DoubleFromBits(displayFormat == DisplayFormat::DoubleLsrf ? Lsrf64(r, i) : Msrf64(r, i)));
    default: return OrderedRegisterText(out, r, i, displayFormat);
    }
}

// Looks at the start address of the request, not at that of a single item, so one reply is read in
// one layout throughout, even where its items run past the end of the area.
bool InWideIntArea(int start)
{
    return start >= kWideIntFirst && start <= kWideIntLast;
}
bool InWideFloatArea(int start)
{
    return start > kWideFloatAbove;
}

int WideIntText(char* out, uint32_t value, int displayFormat)
{
    // Hex is the one display format honoured in the integer area; every other code gives the
    // signed decimal.
    if (displayFormat == DisplayFormat::Hex)
        return std::snprintf(out, kCellBuffer, " <%08XH>", value);
    // Zero-filled to eight digits; a negative number keeps its sign in front
    // ("-0000005") instead of zeros before the sign.
    return BracketedDecimal(out, static_cast<int32_t>(value), 8, true);
}

// Two decimals and no exponent form, unlike FloatText: 0.001 shows as 0.00 here.
int WideFloatText(char* out, float value)
{
    const double v = value;
    if (v < -kFloatLimit || v > kFloatLimit)
        return Copy(out, kOutOfRange);
    return std::snprintf(out, kCellBuffer, "  %5.2f", v);
}

int WideRegisterText(char* out, const CModbusMsg& r, int i, int displayFormat)
{
    const int start = r.address;
    if (InWideIntArea(start) || InWideFloatArea(start)) {
        // Item i takes the words 2i and 2i+1. With 4000 data words item 1999 is the last to have
        // both; later ones stay empty.
        if (2 * i + 1 >= CModbusMsg::kDataWords)
            return Empty(out);
        // The low half comes first here whatever the display format says.
        const uint32_t value = Lsrf32(r, 2 * i);
        return InWideIntArea(start) ? WideIntText(out, value, displayFormat) : WideFloatText(out, FloatFromBits(value));
    }
    return SingleRegisterText(out, r.WordAt(i), displayFormat);
}

// out must hold 32 bytes. The address is padded to four places, so prefix 4 and address 5 give
// "40005:", while a five-digit address simply makes the label longer.
int LabelChars(char* out, int prefixDigit, int pointAddress)
{
    const int length = std::snprintf(out, 32, "%d%4d:", prefixDigit, pointAddress);
    ZeroBlanks(out, 1, 3);
    return length;
}

QString Latin1(const char* text, int length)
{
    return QString::fromLatin1(text, length);
}

} // namespace

int ReferencePrefixDigit(int function)
{
    switch (function) {
    case 2: return 1;
    case 3: return 4;
    case 4: return 3;
    default: return 0;
    }
}

int FormatCellChars(char* out, const CModbusMsg& request, int i, int displayFormat, bool wide32Connection)
{
    // Checked against the size of the data, not against the quantity; the multi-register formats
    // check the quantity themselves.
    if (i < 0 || i >= CModbusMsg::kDataWords)
        return Empty(out);
    // Must come before the test of the connection, so that coils and inputs stay bits on a 32-bit
    // register connection too.
    if (IsBitType(request.function))
        return BitText(out, request.WordAt(i));
    if (wide32Connection)
        return WideRegisterText(out, request, i, displayFormat);
    return StandardRegisterText(out, request, i, displayFormat);
}

QString FormatCell(const CModbusMsg& request, int i, int displayFormat, bool wide32Connection)
{
    char text[kCellBuffer];
    const int length = FormatCellChars(text, request, i, displayFormat, wide32Connection);
    return Latin1(text, length);
}

QString PointLabel(const CModbusMsg& request, int i, bool hexAddresses)
{
    // Later items count on from 65536 without wrapping: item 1 is 65537.
    const int start = request.address == 0 ? 65536 : request.address;
    const int pointAddress = start + i;
    char text[32];
    int length = 0;
    if (hexAddresses) {
        length = std::snprintf(text, sizeof text, " %4XH:", static_cast<unsigned>(pointAddress));
        // Starts at index 1 to keep the leading blank: 0x1F gives " 001FH:".
        ZeroBlanks(text, 1, 3);
    } else {
        length = LabelChars(text, ReferencePrefixDigit(request.function), pointAddress);
    }
    return Latin1(text, length);
}

// The start address is not mapped here, so a stored 0 prints as 0 where PointLabel shows 65536.
QString PrintPointLabel(const CModbusMsg& request, int i)
{
    char text[32];
    const int length = LabelChars(text, ReferencePrefixDigit(request.function), request.address + i);
    return Latin1(text, length);
}

QString RangeLabel(const CModbusMsg& request)
{
    char text[32];
    int length = std::snprintf(text, sizeof text, "%d%4d", ReferencePrefixDigit(request.function),
                               static_cast<int>(request.address));
    ZeroBlanks(text, 1, 3);
    // Overwrites the terminator, so the text is no longer a C string; the explicit length passed
    // to Latin1 makes up for that.
    text[length++] = ':';
    text[length++] = ' ';
    return Latin1(text, length);
}

int TrafficByteChars(char* out, uint8_t byte, int displayFormat, bool asciiDisplay)
{
    // The blank, 0x20, is left out and shows as a code, because it would be invisible. Brackets
    // are left out because they would look like the frame of a coded byte.
    if (asciiDisplay && byte >= 0x21 && byte <= 0x7E && byte != '[' && byte != ']') {
        out[0] = static_cast<char>(byte);
        out[1] = '\0';
        return 1;
    }
    // Six bytes hold exactly the five characters and the terminator. Byte 10 is "[010]" here and
    // "[0a]" below.
    if (displayFormat == DisplayFormat::Unsigned || displayFormat == DisplayFormat::Integer)
        return std::snprintf(out, 6, "[%03u]", static_cast<unsigned>(byte));
    return std::snprintf(out, 6, "[%02x]", static_cast<unsigned>(byte));
}

QString TrafficByteText(uint8_t byte, int displayFormat)
{
    char text[6];
    const int length = TrafficByteChars(text, byte, displayFormat, false);
    return Latin1(text, length);
}

QString TrafficDisplayText(uint8_t byte, int displayFormat, bool asciiConnection)
{
    char text[6];
    const int length = TrafficByteChars(text, byte, displayFormat, asciiConnection);
    return Latin1(text, length);
}

float DecodeValue(const CModbusMsg& request, int i, int displayFormat, bool wide32Connection)
{
    if (i < 0)
        return 0.0f;
    if (IsBitType(request.function))
        return request.WordAt(i) != 0 ? 1.0f : 0.0f;
    const int start = request.address;
    if (wide32Connection) {
        // Reads the same two words as WideRegisterText for item i, so averages and cells agree on
        // which registers form a value.
        if (InWideIntArea(start))
            return static_cast<float>(static_cast<int32_t>(Lsrf32(request, 2 * i)));
        if (InWideFloatArea(start))
            return FloatFromBits(Lsrf32(request, 2 * i));
        return request.WordAt(i);
    }
    const int n = request.quantity;
    // i counts values here, not registers as in the cell functions. With quantity 5, values 0 and
    // 1 lie inside; value 2 would need word 5 and gives 0. As 64-bit values, only value 0 lies
    // inside.
    const bool pairInside = 2 * i + 1 < n;
    const bool quadInside = 4 * i + 3 < n;
    switch (displayFormat) {
    case DisplayFormat::FloatLsrf: return pairInside ? FloatFromBits(Lsrf32(request, 2 * i)) : 0.0f;
    case DisplayFormat::FloatMsrf: return pairInside ? FloatFromBits(Msrf32(request, 2 * i)) : 0.0f;
    case DisplayFormat::LongLsrf:
        // A float holds integers exactly only up to 2^24, so larger values are rounded: 16777217
        // becomes 16777216.
        return pairInside ? static_cast<float>(static_cast<int32_t>(Lsrf32(request, 2 * i))) : 0.0f;
    case DisplayFormat::LongMsrf:
        return pairInside ? static_cast<float>(static_cast<int32_t>(Msrf32(request, 2 * i))) : 0.0f;
    case DisplayFormat::ULongLsrf: return pairInside ? static_cast<float>(Lsrf32(request, 2 * i)) : 0.0f;
    case DisplayFormat::ULongMsrf: return pairInside ? static_cast<float>(Msrf32(request, 2 * i)) : 0.0f;
    case DisplayFormat::DoubleLsrf: return quadInside ? ToFloat(DoubleFromBits(Lsrf64(request, 4 * i))) : 0.0f;
    case DisplayFormat::DoubleMsrf: return quadInside ? ToFloat(DoubleFromBits(Msrf64(request, 4 * i))) : 0.0f;
    default: break;
    }
    const FormatInfo* f = FindFormat(displayFormat);
    if (!f || f->registers == 1)
        return request.WordAt(i);
    if (f->registers == 2) {
        if (!pairInside)
            return 0.0f;
        const auto bits = static_cast<uint32_t>(Assemble(request, 2 * i, 2, f->order));
        switch (f->kind) {
        case ValueKind::Float: return FloatFromBits(bits);
        case ValueKind::Long: return static_cast<float>(static_cast<int32_t>(bits));
        // What remains among the two-register kinds is read as an unsigned number.
        default: return static_cast<float>(bits);
        }
    }
    if (!quadInside)
        return 0.0f;
    const uint64_t bits = Assemble(request, 4 * i, 4, f->order);
    switch (f->kind) {
    // Only the double needs ToFloat: even the largest 64-bit integer, about 1.8e19, is far inside
    // the range of a float.
    case ValueKind::Double: return ToFloat(DoubleFromBits(bits));
    case ValueKind::Int64: return static_cast<float>(static_cast<int64_t>(bits));
    default: return static_cast<float>(bits);
    }
}
