#pragma once

#include "forms/ui/CPropertyDlg.h"

// "Rectangle Properties" (150), for rectangles and ellipses.
class CRectPropDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 150,
        kDrawFirst = 1220,
        kFillColor = 1221,
        kLineColor = 1222,
    };
    explicit CRectPropDlg(const RectDlgValues& values, QWidget* parent = nullptr);

    const RectDlgValues& Values() const { return values; }
    void accept() override;

private:
    RectDlgValues values;
    QLineEdit* width = nullptr;
    QLineEdit* height = nullptr;
    QLineEdit* lineWidth = nullptr;
};
