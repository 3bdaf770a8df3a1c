/*
 * Declares the bar graph dialog, which takes starting values, lets the user edit a copy and hands
 * it back through Values().
 */
#pragma once

#include "forms/ui/CPropertyDlg.h"

// "Bar Graph Properties" (153).
class CBarPropDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 153,
        kHorizontal = 1130,
        kVertical = 1131,
        kHighLimit = 1132,
        kLowLimit = 1133,
        kShowScale = 1134,
        kShowBorder = 1135,
        kFillColor = 1136,
    };
    explicit CBarPropDlg(const BarDlgValues& values, QWidget* parent = nullptr);

    // Read after an accepted dialog: toggles change it at once, text fields only on accept().
    const BarDlgValues& Values() const { return values; }
    void accept() override;

private:
    BarDlgValues values;
    QLineEdit* highLimit = nullptr;
    QLineEdit* lowLimit = nullptr;
    QLineEdit* lineWidth = nullptr;
};
