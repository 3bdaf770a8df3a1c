#pragma once

#include "forms/PropertyRules.h"
#include "forms/PropertyValues.h"

#include <QDialog>

class QLineEdit;

// "Scaling Limits": scaled values only (149), or raw and scaled values with
// unsigned (160) or signed (161) raw limits. OK writes into the values.
class CScalingDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD_SCALED = 149,
        IDD_RAW_UNSIGNED = 160,
        IDD_RAW_SIGNED = 161,
        kScaledLow = 1101,
        kScaledHigh = 1102,
        kRawLow = 1103,
        kRawHigh = 1104,
    };

    CScalingDlg(PropertyRules::Scaling kind, const ScalingValues& values, QWidget* parent = nullptr);

    const ScalingValues& Values() const { return values; }
    void accept() override;

    // Opens the dialog the format calls for; true when OK stored new values.
    static bool Edit(QWidget* parent, ScalingValues& values);

private:
    PropertyRules::Scaling kind;
    ScalingValues values;
    QLineEdit* scaledLow = nullptr;
    QLineEdit* scaledHigh = nullptr;
    QLineEdit* rawLow = nullptr;
    QLineEdit* rawHigh = nullptr;
};
