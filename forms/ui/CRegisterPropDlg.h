#pragma once

#include "forms/ui/CPropertyDlg.h"

// "Register Variable Properties" (147).
class CRegisterPropDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 147
    };
    explicit CRegisterPropDlg(const RegisterDlgValues& values, QWidget* parent = nullptr);

    const RegisterDlgValues& Values() const { return values; }
    void accept() override;

private:
    RegisterDlgValues values;
    QLineEdit* decimals = nullptr;
};
