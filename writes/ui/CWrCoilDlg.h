#pragma once

#include "writes/ui/CWriteDlg.h"

class QRadioButton;

// Write Coil (dialog 108): Off (1015) or On (1016); the address must lie in
// 1..65536.
class CWrCoilDlg : public CWriteDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 108
    };
    explicit CWrCoilDlg(const WriteDlgValues& preset, QWidget* parent = nullptr);

protected:
    bool ReadValue(WriteDlgValues& read) override;

private:
    QRadioButton* off = nullptr;
    QRadioButton* on = nullptr;
};
