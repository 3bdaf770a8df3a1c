/*
 * Declares the dialog for a single trend pen, which works on its own copy of the pen's values.
 */
#pragma once

#include "forms/ui/CPropertyDlg.h"

// "Trend Data Source (Pen #%d)" (155).
class CPenPropDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 155,
        kEnabled = 1160,
        kChartHigh = 1161,
        kChartLow = 1162,
        kPenColor = 1163,
    };
    // The number serves the caption only and is not stored.
    CPenPropDlg(int penNumber, const PenDlgValues& values, QWidget* parent = nullptr);

    const PenDlgValues& Values() const { return values; }
    void accept() override;

private:
    PenDlgValues values;
    QLineEdit* chartHigh = nullptr;
    QLineEdit* chartLow = nullptr;
    QLineEdit* lineWidth = nullptr;
};
