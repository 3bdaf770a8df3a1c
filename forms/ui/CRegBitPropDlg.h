#pragma once

#include "forms/ui/CDiscretePropDlg.h"

// "Register Bit Mask Variable Properties" (167): the discrete dialog on a
// register, with "Bit Index (0 = LSB):".
class CRegBitPropDlg : public CDiscretePropDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 167
    };
    explicit CRegBitPropDlg(const DiscreteDlgValues& values, QWidget* parent = nullptr);
};
