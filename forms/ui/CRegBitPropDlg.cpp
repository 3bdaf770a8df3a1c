#include "forms/ui/CRegBitPropDlg.h"

CRegBitPropDlg::CRegBitPropDlg(const DiscreteDlgValues& preset, QWidget* parent)
    : CDiscretePropDlg(IDD, tr("Register Bit Mask Variable Properties"), true, preset, parent)
{
}
