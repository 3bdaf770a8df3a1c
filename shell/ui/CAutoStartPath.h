#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;

// AutoStart Enable (dialog 135): the configuration file to restore at start-up.
class CAutoStartPath : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 135,
        kPath = 1000,
        kBrowse = 1001
    };
    // Asks for a file to open with initial name "*.tst"; empty when cancelled.
    using Browser = std::function<QString(QWidget*)>;

    CAutoStartPath(const QString& path, Browser browse, QWidget* parent = nullptr);

    QString Path() const;

private:
    QLineEdit* edit = nullptr;
};
