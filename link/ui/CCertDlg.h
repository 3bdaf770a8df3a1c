#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>

class QLineEdit;
class QUrl;

// What "Security Credentials" edits.
struct CertDlgValues
{
    QByteArray certFile;
    QByteArray keyFile;
};

// Enter Paths to Security Certificates (dialog 136): the client certificate
// and private key of a secure modbus/TCP connection.
class CCertDlg : public QDialog
{
    Q_OBJECT
public:
    enum : int
    {
        IDD = 136,
        kCertBrowse = 1017,
        kKeyPath = 1018,
        kKeyBrowse = 1019,
        kReadMe = 1020,
        kCertPath = 1103,
    };

    // Chooses a file to open: (parent, current path, initial pattern such as
    // "*.crt") -> path, empty when cancelled. Replaceable for tests.
    using FileChooser = std::function<QString(QWidget*, const QString&, const QString&)>;
    // Opens a document with the desktop's viewer. Replaceable for tests.
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit CCertDlg(const CertDlgValues& values, QWidget* parent = nullptr);

    const CertDlgValues& Values() const { return values; }

    void accept() override;

    static FileChooser SetFileChooser(FileChooser chooser);
    static UrlOpener SetUrlOpener(UrlOpener opener);

    // The explanation of the certificate files installed with the program;
    // empty when it cannot be found.
    static QString ReadMePath();

private:
    void Browse(QLineEdit* edit, const QString& pattern);
    void OpenReadMe();

    CertDlgValues values;
    QLineEdit* certEdit = nullptr;
    QLineEdit* keyEdit = nullptr;
};
