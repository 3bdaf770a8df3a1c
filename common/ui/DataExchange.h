#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QLineEdit;
class QWidget;

// Reading dialog fields the way the original class library did: the same
// prompts, the caption of the program, and on a bad entry the focus goes back
// to the field with its text selected so the user can correct it at once.
//
// Every message box of the widgets goes through ShowMessage, so a test can
// replace the box by a sink and read the text instead of waiting for a click.
namespace DataExchange {
inline constexpr const char* kAppCaption = "Kestrov64";

enum class Icon
{
    Information,
    Warning,
    Critical
};

using MessageSink = std::function<void(QWidget* parent, const QString& caption, const QString& text)>;

// Installs a sink (empty: back to real message boxes). Returns the previous one.
MessageSink SetMessageSink(MessageSink sink);

// Sees the detail text of each box as well (the message sink gets only its text).
using DetailSink = std::function<void(const QString& text, const QString& detail)>;
DetailSink SetDetailSink(DetailSink sink);

// A modal box with an OK button; caption defaults to the program name. A
// detail, when given, goes under the text (what failed: a connection's name
// and address).
void ShowMessage(QWidget* parent, const QString& text, Icon icon = Icon::Warning,
                 const QString& caption = QString::fromLatin1(kAppCaption), const QString& detail = QString());

// Signed integer in [min, max]. A text that is not an integer gives
// "Enter an integer."; a number outside the range
// "Enter an integer between %1 and %2.".
bool ReadInt(QLineEdit* edit, int32_t& value, int32_t min, int32_t max);
// Any signed 32-bit integer ("Enter an integer.").
bool ReadInt(QLineEdit* edit, int32_t& value);
// Unsigned 32-bit integer ("Enter a positive integer.").
bool ReadUInt(QLineEdit* edit, uint32_t& value);
// Floating point number ("Enter a number.").
bool ReadDouble(QLineEdit* edit, double& value);
// Single-precision number: a finite number beyond what a float holds would be
// written as an infinity, so it is refused
// ("Enter a number between -3.40282e+38 and 3.40282e+38."). Typed "inf" and
// "nan" are values a float holds and pass.
bool ReadFloat(QLineEdit* edit, float& value);
// The rule behind ReadFloat, reachable without a widget.
bool FitsFloat(double value);

// Shows text and puts the focus back on the field with its text selected.
// A detail, when given, goes under the text (why the limit is what it is);
// otherwise the field's name does ("Field: Number of Points"), taken from its
// buddy label, the label left of it in a grid or form, or its accessible name.
void Refuse(QLineEdit* edit, const QString& text, const QString& detail = QString());

// The name Refuse gives a field; empty when it has none.
QString FieldName(const QLineEdit* edit);

// The parse rules behind the readers, reachable without a widget: optional
// blanks, an optional sign, digits, optional blanks, nothing else.
bool ParseInt(const QString& text, int64_t& value);
bool ParseUInt(const QString& text, uint64_t& value);

// scanf-like prefix reads used by fields that act while the user types:
// leading blanks, optional sign, digits (hex: an optional 0x prefix); stops at
// the first other character. False when no digit was read. Saturates instead
// of overflowing.
bool ScanDecimal(const QString& text, int64_t& value);
bool ScanHex(const QString& text, int64_t& value);
} // namespace DataExchange
