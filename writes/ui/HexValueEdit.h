#pragma once

#include <QLineEdit>

#include <cstdint>

// The hexadecimal value edit of CHxRegDlg (16 bits) and CWrLHEXDla (32 bits).
// It holds a value and shows it as 4 (8) upper-case digits. When it loses the
// focus, and when the dialog reads it, the text is checked: on a refusal the
// message box "Invalid HEX Character" says which values are allowed, the text
// goes back to the digits of the value held before and the edit takes the
// focus again.
class HexValueEdit : public QLineEdit
{
    Q_OBJECT
public:
    HexValueEdit(int bits, uint32_t value, QWidget* parent = nullptr);

    uint32_t Value() const { return held; }
    // Checks the text; true (and the value taken) when it is good.
    bool Commit();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString Digits() const;

    int bits;
    uint32_t held;
    bool refusing = false; // the message box is up: its focus change is not ours to check
};
