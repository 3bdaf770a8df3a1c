#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The typing rules of the User Defined Command dialog, apart from the widget:
// how the slave, function and data fields are read and how bytes are shown.
namespace UserCmdEntry {

inline constexpr int kMaxData = 512;   // data bytes (or text characters)
inline constexpr int kMaxReply = 540;  // reply bytes kept
inline constexpr int kFieldChars = 39; // characters of a slave or function field read
inline constexpr int kDataChars = 999; // characters of the data field read

inline constexpr const char* kInvalidCharacter = "Invalid Character in String";
inline constexpr const char* kValueTooLarge = "Value Too Large";
inline constexpr const char* kDataErrorCaption = "PARSING ERROR IN DATA STRING";

// A slave or function field. Hex rule (text entry, or byte entry in hex): the
// first two characters as hex digits, a non-digit first character counting as
// 0 and a non-digit second one ending the number. Decimal rule: a decimal
// integer at the start of the text. nullopt when a decimal text holds no
// number or the value does not fit 0..255.
std::optional<uint8_t> ReadByteField(const QString& text, bool hexDigits);

struct DataResult
{
    QByteArray data; // the bytes read before any error
    QString error;   // empty, kInvalidCharacter or kValueTooLarge
};

// The data field. Text entry: the text (Latin-1), cut to kMaxData characters.
// Byte entry: numbers in hex or decimal, each ended by exactly one other
// character; a second separator in a row (or one at the start) is
// kInvalidCharacter, a number above 255 kValueTooLarge.
DataResult ReadData(const QString& text, bool byteEntry, bool hexDigits);

// A slave or function value as shown: two upper-case hex digits, or decimal.
QString ByteText(uint8_t value, bool hex);

} // namespace UserCmdEntry
