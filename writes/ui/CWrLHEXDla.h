#pragma once

#include "writes/ui/CWriteDlg.h"

class HexValueEdit;

// Write Long Integer (dialog 141): a 32-bit value typed in hexadecimal, up to
// eight significant digits.
class CWrLHEXDla : public CWriteDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 141
    };
    explicit CWrLHEXDla(const WriteDlgValues& preset, QWidget* parent = nullptr);

protected:
    bool ReadValue(WriteDlgValues& read) override;

private:
    HexValueEdit* value = nullptr;
};
