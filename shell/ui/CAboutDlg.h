#pragma once

#include <QDialog>

// About Kestrov64 (dialog 100): the logo, the version line and OK.
class CAboutDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 100,
        kLogo = 1018
    };
    static const char* const kCaption; // "Kestrov...MODBUS DATA SCANNER"
    static const char* const kVersion; // "Kestrov64 - (Version 8.A00-00)"

    explicit CAboutDlg(QWidget* parent = nullptr);
};
