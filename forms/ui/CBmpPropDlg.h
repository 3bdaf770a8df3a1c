/*
 * Declares the bitmap dialog, which edits a copy of the given values and returns it through
 * Values().
 */
#pragma once

#include "forms/ui/CPropertyDlg.h"

// "Bitmap Properties" (152).
class CBmpPropDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 152,
        kDrawFirst = 1220,
        kSource = 1230,
        kBrowse = 1231,
    };
    explicit CBmpPropDlg(const BmpDlgValues& values, QWidget* parent = nullptr);

    // drawFirst here reflects this dialog's check box, not the value passed in.
    const BmpDlgValues& Values() const { return values; }
    void accept() override;

private:
    BmpDlgValues values;
    QLineEdit* source = nullptr;
    QLineEdit* width = nullptr;
    QLineEdit* height = nullptr;
};
