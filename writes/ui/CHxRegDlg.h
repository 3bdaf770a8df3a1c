#pragma once

#include "writes/ui/CWriteDlg.h"

class HexValueEdit;

// Write Register (dialog 109): a 16-bit value typed in hexadecimal; more than
// four digits keep the last four.
class CHxRegDlg : public CWriteDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 109
    };
    explicit CHxRegDlg(const WriteDlgValues& preset, QWidget* parent = nullptr);

protected:
    bool ReadValue(WriteDlgValues& read) override;

private:
    HexValueEdit* value = nullptr;
};
