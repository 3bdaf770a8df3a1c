#pragma once

#include "forms/ui/CPropertyDlg.h"

// "Trend Chart Properties" (154). "Pen 1" to "Pen 5" open the pen dialog,
// whose OK stores its pen at once.
class CTrendPropDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 154,
        kTimeSpan = 1140,
        kSeconds = 1141,
        kMinutes = 1142,
        kMaxPoints = 1143,
        kShowScale = 1144,
        kShowBorder = 1145,
        kShowGrid = 1146,
        kFirstPen = 1150, // "Pen 1" .. "Pen 5": 1150 .. 1154
    };
    explicit CTrendPropDlg(const TrendDlgValues& values, QWidget* parent = nullptr);

    const TrendDlgValues& Values() const { return values; }
    void accept() override;

private:
    void EditPen(int pen);

    TrendDlgValues values;
    QLineEdit* width = nullptr;
    QLineEdit* height = nullptr;
    QLineEdit* lineWidth = nullptr;
    QLineEdit* timeSpan = nullptr;
    QLineEdit* maxPoints = nullptr;
};
