#pragma once

#include "forms/ui/CPropertyDlg.h"

class QPushButton;

// "Modbus Discrete Variable Properties" (146); with a bit index it is the
// register bit's dialog (CRegBitPropDlg).
class CDiscretePropDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 146,
        kZeroText = 1120,
        kOneText = 1121,
        kUseBitmaps = 1122,
        kBrowseZero = 1123,
        kBrowseOne = 1124,
        kBitIndex = 1125,
    };
    explicit CDiscretePropDlg(const DiscreteDlgValues& values, QWidget* parent = nullptr);

    const DiscreteDlgValues& Values() const { return values; }
    void accept() override;

protected:
    CDiscretePropDlg(int idd, const QString& caption, bool registerBit, const DiscreteDlgValues& values,
                     QWidget* parent);

private:
    void Build(bool registerBit);
    // "Use Bitmap" swaps the enabled controls: text style or bitmap choice.
    void ShowMode();
    void Browse(QLineEdit* edit);

    DiscreteDlgValues values;
    QLineEdit* zeroText = nullptr;
    QLineEdit* oneText = nullptr;
    QLineEdit* width = nullptr;
    QLineEdit* height = nullptr;
    QLineEdit* bitIndex = nullptr;
    QWidget* style = nullptr;
    QList<QWidget*> bitmapControls;
};
