#pragma once

#include "writes/ui/CWriteDlg.h"

class QCheckBox;

// Write Register (dialog 128): the value as a bit pattern, box 1008 + k for
// bit 15 - k.
class CWrBinDlg : public CWriteDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 128
    };
    explicit CWrBinDlg(const WriteDlgValues& preset, QWidget* parent = nullptr);

protected:
    bool ReadValue(WriteDlgValues& read) override;

private:
    QCheckBox* bits[16] = {};
};
