#pragma once

#include "writes/ui/CWriteDlg.h"

class QLineEdit;

// Write 64-bit Integer (dialog 160): a signed or unsigned 64-bit decimal
// value; an unsigned one travels as its bits in WriteDlgValues::integer.
class CWrInt64Dlg : public CWriteDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 160
    };
    CWrInt64Dlg(const WriteDlgValues& preset, bool isUnsigned, QWidget* parent = nullptr);

    // The reading of a typed value; false for anything but a whole number in range.
    static bool Parse(const QString& text, bool isUnsigned, int64_t& bits);

protected:
    bool ReadValue(WriteDlgValues& read) override;

private:
    QLineEdit* value = nullptr;
    bool isUnsigned = false;
};
