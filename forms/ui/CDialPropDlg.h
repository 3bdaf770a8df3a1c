/*
 * Declares a dialog that edits its own DialDlgValues, a member held by value, and hands it out
 * through Values(). Controls without a line edit member here, such as kClockwise or kNeedleColor,
 * are known in this class by their id alone.
 */
#pragma once

#include "forms/ui/CPropertyDlg.h"

// "Dial Properties" (156).
class CDialPropDlg : public CPropertyDlg
{
    Q_OBJECT
public:
    // These ids must stay distinct from the shared ones in CPropertyDlg.
    enum : int
    {
        IDD = 156,
        kSourceFile = 1170,
        kBrowse = 1171,
        kZeroAngle = 1172,
        kFullAngle = 1173,
        kZeroValue = 1174,
        kFullValue = 1175,
        kClockwise = 1176,
        kCenter = 1177,
        kNeedleX = 1178,
        kNeedleY = 1179,
        kNeedleWidth = 1180,
        kNeedleLength = 1181,
        kNeedleColor = 1182,
    };
    explicit CDialPropDlg(const DialDlgValues& values, QWidget* parent = nullptr);

    // The reference points into the dialog, so it ends with it.
    const DialDlgValues& Values() const { return values; }
    void accept() override;

private:
    DialDlgValues values;
    QLineEdit* sourceFile = nullptr;
    QLineEdit* zeroAngle = nullptr;
    QLineEdit* fullAngle = nullptr;
    QLineEdit* zeroValue = nullptr;
    QLineEdit* fullValue = nullptr;
    QLineEdit* needleX = nullptr;
    QLineEdit* needleY = nullptr;
    QLineEdit* needleWidth = nullptr;
    QLineEdit* needleLength = nullptr;
};
