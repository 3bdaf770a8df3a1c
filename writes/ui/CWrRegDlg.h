#pragma once

#include "writes/ui/CWriteDlg.h"

class QLineEdit;

// Write Register (dialog 107): an unsigned decimal value, not range-checked;
// the write uses its low 16 bits.
class CWrRegDlg : public CWriteDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 107
    };
    explicit CWrRegDlg(const WriteDlgValues& preset, QWidget* parent = nullptr);

protected:
    bool ReadValue(WriteDlgValues& read) override;

private:
    QLineEdit* value = nullptr;
};
