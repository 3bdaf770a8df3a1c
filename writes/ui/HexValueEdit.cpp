/*
 * A line edit that keeps its last good number in held, apart from the text on screen. Commit moves
 * good text into held, or restores the text from it after a refusal.
 */
#include "writes/ui/HexValueEdit.h"

#include "common/ui/DataExchange.h"
#include "writes/HexEntry.h"

#include <QFocusEvent>

// A 16-bit edit drops the high half at once: 0x12345 is held as 0x2345.
HexValueEdit::HexValueEdit(int width, uint32_t value, QWidget* parent)
    : QLineEdit(parent), bits(width), held(width == 16 ? value & 0xFFFF : value)
{
    setText(Digits());
}

QString HexValueEdit::Digits() const
{
    return bits == 16 ? HexEntry::Text16(static_cast<uint16_t>(held)) : HexEntry::Text32(held);
}

bool HexValueEdit::Commit()
{
    bool ok = false;
    if (bits == 16) {
        uint16_t v = 0;
        ok = HexEntry::Parse16(text(), v);
        if (ok)
            held = v;
    } else {
        uint32_t v = 0;
        ok = HexEntry::Parse32(text(), v);
        if (ok)
            held = v;
    }
    if (ok)
        return true;
    // The message box takes the focus; without this flag focusOutEvent would call Commit again on
    // the same bad text.
    refusing = true;
    DataExchange::ShowMessage(window(), QString::fromLatin1(bits == 16 ? HexEntry::kMessage16 : HexEntry::kMessage32),
                              DataExchange::Icon::Warning, QString::fromLatin1(HexEntry::kCaption));
    refusing = false;
    setText(Digits());
    setFocus(Qt::OtherFocusReason);
    selectAll();
    return false;
}

void HexValueEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Switching windows or opening a popup such as the context menu does not end the entry, so
    // half-typed text is left alone.
    if (!refusing && event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        Commit();
}
