/*
 * Holds one constant row per display format and answers lookups on it. A row's position is its
 * code, so FindFormat indexes directly, while FormatByName and FormatsOfKind scan upwards from
 * code 0. A name from outside becomes a code through FormatByName, and FindFormat then turns that
 * code into the row with its kind, register count and byte order. Nothing here changes at run
 * time, so the lookups need no lock.
 */
#include "scan/FormatTable.h"

#include <array>

namespace {

// The flags are lowRegisterFirst, then swapBytes. For 0x12345678 the two registers hold 1234 5678
// with kAbcd, 5678 1234 with kCdab, 3412 7856 with kBadc and 7856 3412 with kDcba.
constexpr ByteOrder kAbcd{false, false};
constexpr ByteOrder kCdab{true, false};
constexpr ByteOrder kBadc{false, true};
constexpr ByteOrder kDcba{true, true};

// Rows of several kinds share these two captions, so a menu text alone does not identify a format;
// the key and the name do.
constexpr const char* kMsrf = "&Most Significant Register First";
constexpr const char* kLsrf = "&Least Significant Register First";

// Index = code.
constexpr std::array<FormatInfo, DisplayFormat::AllCount> kTable{{
    {ValueKind::Binary, 1, kAbcd, "Binary", "&Binary", "binary"},
    {ValueKind::Hex, 1, kAbcd, "Hex", "He&x", "hex"},
    {ValueKind::Unsigned, 1, kAbcd, "Unsigned Decimal", "Unsigned De&cimal", "unsigned"},
    {ValueKind::Float, 2, kCdab, "Float (CDAB, word swap)", kLsrf, "float_cdab"},
    {ValueKind::Float, 2, kAbcd, "Float (ABCD, big-endian)", kMsrf, "float_abcd"},
    {ValueKind::Double, 4, kCdab, "Double (GHEFCDAB, word swap)", kLsrf, "double_ghefcdab"},
    {ValueKind::Double, 4, kAbcd, "Double (ABCDEFGH, big-endian)", kMsrf, "double_abcdefgh"},
    {ValueKind::Integer, 1, kAbcd, "Integer", "&Integer", "integer"},
    {ValueKind::Long, 2, kCdab, "Long Integer (CDAB, word swap)", kLsrf, "int32_cdab"},
    {ValueKind::Long, 2, kAbcd, "Long Integer (ABCD, big-endian)", kMsrf, "int32_abcd"},
    {ValueKind::ULong, 2, kCdab, "Unsigned Long Integer (CDAB, word swap)", kLsrf, "uint32_cdab"},
    {ValueKind::ULong, 2, kAbcd, "Unsigned Long Integer (ABCD, big-endian)", kMsrf, "uint32_abcd"},
    {ValueKind::Float, 2, kBadc, "Float (BADC, byte swap)", "Float (&BADC, byte swap)", "float_badc"},
    {ValueKind::Float, 2, kDcba, "Float (DCBA, little-endian)", "Float (&DCBA, little-endian)", "float_dcba"},
    {ValueKind::Long, 2, kBadc, "Long Integer (BADC, byte swap)", "Long Integer (&BADC, byte swap)", "int32_badc"},
    {ValueKind::Long, 2, kDcba, "Long Integer (DCBA, little-endian)", "Long Integer (&DCBA, little-endian)",
     "int32_dcba"},
    {ValueKind::ULong, 2, kBadc, "Unsigned Long Integer (BADC, byte swap)", "Unsigned Long Integer (&BADC, byte swap)",
     "uint32_badc"},
    {ValueKind::ULong, 2, kDcba, "Unsigned Long Integer (DCBA, little-endian)",
     "Unsigned Long Integer (&DCBA, little-endian)", "uint32_dcba"},
    {ValueKind::Double, 4, kBadc, "Double (BADCFEHG, byte swap)", "Double (&BADCFEHG, byte swap)", "double_badcfehg"},
    {ValueKind::Double, 4, kDcba, "Double (HGFEDCBA, little-endian)", "Double (&HGFEDCBA, little-endian)",
     "double_hgfedcba"},
    {ValueKind::Int64, 4, kAbcd, "64-bit Integer (ABCDEFGH, big-endian)", "64-bit Integer (&ABCDEFGH, big-endian)",
     "int64_abcdefgh"},
    {ValueKind::Int64, 4, kCdab, "64-bit Integer (GHEFCDAB, word swap)", "64-bit Integer (&GHEFCDAB, word swap)",
     "int64_ghefcdab"},
    {ValueKind::Int64, 4, kBadc, "64-bit Integer (BADCFEHG, byte swap)", "64-bit Integer (&BADCFEHG, byte swap)",
     "int64_badcfehg"},
    {ValueKind::Int64, 4, kDcba, "64-bit Integer (HGFEDCBA, little-endian)",
     "64-bit Integer (&HGFEDCBA, little-endian)", "int64_hgfedcba"},
    {ValueKind::UInt64, 4, kAbcd, "64-bit Unsigned (ABCDEFGH, big-endian)", "64-bit Unsigned (&ABCDEFGH, big-endian)",
     "uint64_abcdefgh"},
    {ValueKind::UInt64, 4, kCdab, "64-bit Unsigned (GHEFCDAB, word swap)", "64-bit Unsigned (&GHEFCDAB, word swap)",
     "uint64_ghefcdab"},
    {ValueKind::UInt64, 4, kBadc, "64-bit Unsigned (BADCFEHG, byte swap)", "64-bit Unsigned (&BADCFEHG, byte swap)",
     "uint64_badcfehg"},
    {ValueKind::UInt64, 4, kDcba, "64-bit Unsigned (HGFEDCBA, little-endian)",
     "64-bit Unsigned (&HGFEDCBA, little-endian)", "uint64_hgfedcba"},
    {ValueKind::Text, 1, kAbcd, "Text (AB, high byte first)", "Text (&AB, high byte first)", "text"},
    {ValueKind::Text, 1, kBadc, "Text (BA, byte swap)", "Text (&BA, byte swap)", "text_swapped"},
}};

} // namespace

const FormatInfo* FindFormat(int code)
{
    // The range check must precede the cast: a negative code would turn into a huge index. The
    // last valid code is 29.
    if (code < 0 || code >= DisplayFormat::AllCount)
        return nullptr;
    // Points into the constant table, so it stays valid for the whole run and the caller must not
    // free it.
    return &kTable[static_cast<std::size_t>(code)];
}

int FormatByName(const QString& text)
{
    // Only outer white space is forgiven; spaces inside a name must match. " FLOAT_BADC " gives
    // 12.
    const QString wanted = text.trimmed();
    for (int code = 0; code < DisplayFormat::AllCount; ++code) {
        const FormatInfo& f = kTable[static_cast<std::size_t>(code)];
        if (wanted.compare(QLatin1String(f.key), Qt::CaseInsensitive) == 0 ||
            wanted.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
            return code;
    }
    // Empty text ends here too, as no row has an empty key or name. FindFormat answers this -1
    // with nullptr.
    return -1;
}

// Fills codes in ascending order and stops once capacity is reached. Float with room for 8 gives
// 3, 4, 12, 13 and returns 4; with room for 2 it gives 3, 4 and returns 2.
int FormatsOfKind(ValueKind kind, int* codes, int capacity)
{
    int count = 0;
    for (int code = 0; code < DisplayFormat::AllCount && count < capacity; ++code)
        if (kTable[static_cast<std::size_t>(code)].kind == kind)
            codes[count++] = code;
    // Counts the entries written, not the matches in the table, so a result equal to capacity may
    // mean that some were left out.
    return count;
}
