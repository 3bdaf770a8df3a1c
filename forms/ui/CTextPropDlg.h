#pragma once

#include "forms/ui/CPropertyDlg.h"

// "Simple Text Properties" (145).
class CTextPropDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 145
    };
    explicit CTextPropDlg(const TextDlgValues& values, QWidget* parent = nullptr);

    const TextDlgValues& Values() const { return values; }
    void accept() override;

private:
    TextDlgValues values;
    QLineEdit* text = nullptr;
};
