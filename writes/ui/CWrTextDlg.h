#pragma once

#include "writes/ui/CWriteDlg.h"

class QLineEdit;

// Write Text (dialog 161): the characters to put into the registers from the
// point on, two per register.
class CWrTextDlg : public CWriteDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 161
    };
    CWrTextDlg(const WriteDlgValues& preset, int maxChars, QWidget* parent = nullptr);

protected:
    bool ReadValue(WriteDlgValues& read) override;

private:
    QLineEdit* value = nullptr;
};
