#pragma once

#include "writes/ui/CWriteDlg.h"

class QLineEdit;

// Write Floating Pt. (dialog 127): a single-precision value, shown with six
// significant digits.
class CWrFPDlg : public CWriteDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 127
    };
    explicit CWrFPDlg(const WriteDlgValues& preset, QWidget* parent = nullptr);

protected:
    bool ReadValue(WriteDlgValues& read) override;

private:
    QLineEdit* value = nullptr;
};
