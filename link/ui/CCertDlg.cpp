/*
 * Lets the user type or browse for a certificate and a key path and hands both back as local 8-bit
 * text. The edits are filled from the preset at construction, and only accept copies them back, so
 * Values() still holds the preset after a cancel. File choosing and document opening go through
 * two process-wide function objects that the static setters swap. The ReadMe button looks for an
 * installed help page and passes it to the opener.
 */
#include "link/ui/CCertDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const char* const kReadMeName = "How_it_Works.html";

QString DefaultChooser(QWidget* parent, const QString& current, const QString& pattern)
{
    QFileDialog dialog(parent, QStringLiteral("Open"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The pattern decides the label too: "*.key" gives "Private Keys (*.key)", and other patterns
    // are listed as certificates.
    const QString kind =
        pattern.endsWith(QLatin1String(".key")) ? QStringLiteral("Private Keys") : QStringLiteral("Certificates");
    dialog.setNameFilters({QStringLiteral("%1 (%2)").arg(kind, pattern), QStringLiteral("All Files (*)")});
    const QFileInfo info(current);
    // Start beside the current file; with no path, or when its folder is gone, the dialog picks
    // its own starting folder.
    if (!current.isEmpty() && info.absoluteDir().exists())
        dialog.setDirectory(info.absoluteDir());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

// A function-local static is built on first use, so a setter can run before any dialog exists.
CCertDlg::FileChooser& Chooser()
{
    static CCertDlg::FileChooser chooser = DefaultChooser;
    return chooser;
}

CCertDlg::UrlOpener& Opener()
{
    static CCertDlg::UrlOpener opener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return opener;
}
} // namespace

CCertDlg::CCertDlg(const CertDlgValues& preset, QWidget* parent) : QDialog(parent), values(preset)
{
    setObjectName(ControlName(IDD));
    setWindowTitle(QStringLiteral("Enter Paths to Security Certificates"));

    auto* intro = new QLabel(QStringLiteral("An x509 Security Certificate and Private Key must be provided \n"
                                            "by the secure server administrator to authenticate the connection."));
    certEdit = WithId(new QLineEdit(QString::fromLocal8Bit(values.certFile)), kCertPath);
    keyEdit = WithId(new QLineEdit(QString::fromLocal8Bit(values.keyFile)), kKeyPath);
    for (QLineEdit* e : {certEdit, keyEdit})
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);

    auto* certBrowse = WithId(new QPushButton(QStringLiteral("Browse")), kCertBrowse);
    auto* keyBrowse = WithId(new QPushButton(QStringLiteral("Browse")), kKeyBrowse);
    auto* readMe = WithId(new QPushButton(QStringLiteral("ReadMe")), kReadMe);
    // Push buttons in a dialog are auto-default, so a focused one would take Enter; turning that
    // off leaves the key to OK.
    for (QPushButton* b : {certBrowse, keyBrowse, readMe})
        b->setAutoDefault(false);
    connect(certBrowse, &QPushButton::clicked, this, [this] { Browse(certEdit, QStringLiteral("*.crt")); });
    connect(keyBrowse, &QPushButton::clicked, this, [this] { Browse(keyEdit, QStringLiteral("*.key")); });
    connect(readMe, &QPushButton::clicked, this, &CCertDlg::OpenReadMe);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    WithId(buttons->button(QDialogButtonBox::Ok), 1);
    WithId(buttons->button(QDialogButtonBox::Cancel), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CCertDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CCertDlg::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Security Certificate")), 0, 0, 1, 2);
    grid->addWidget(certEdit, 1, 0);
    grid->addWidget(certBrowse, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Private Key")), 2, 0, 1, 2);
    grid->addWidget(keyEdit, 3, 0);
    grid->addWidget(keyBrowse, 3, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addSpacing(6);
    layout->addLayout(grid);
    layout->addSpacing(6);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(readMe);
    bottom->addStretch();
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The values change here, before the base class closes the dialog and the caller gets its result.
void CCertDlg::accept()
{
    values.certFile = certEdit->text().toLocal8Bit();
    values.keyFile = keyEdit->text().toLocal8Bit();
    QDialog::accept();
}

// Hands back the previous chooser so the caller can restore it later; an empty function brings
// back the default, so Browse always has one to call.
CCertDlg::FileChooser CCertDlg::SetFileChooser(FileChooser chooser)
{
    FileChooser previous = std::move(Chooser());
    Chooser() = chooser ? std::move(chooser) : FileChooser(DefaultChooser);
    return previous;
}

CCertDlg::UrlOpener CCertDlg::SetUrlOpener(UrlOpener opener)
{
    UrlOpener previous = std::move(Opener());
    Opener() = opener ? std::move(opener) : UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
    return previous;
}

void CCertDlg::Browse(QLineEdit* edit, const QString& pattern)
{
    const QString chosen = Chooser()(this, edit->text(), pattern);
    // An empty result means cancelled, and the path in the edit stays.
    if (!chosen.isEmpty())
        edit->setText(QDir::toNativeSeparators(chosen));
}

QString CCertDlg::ReadMePath()
{
    // Installed beside the program or in its share folder; a build tree finds
    // the copy in the sources.
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        appDir + QStringLiteral("/%1").arg(QLatin1String(kReadMeName)),
        appDir + QStringLiteral("/res/%1").arg(QLatin1String(kReadMeName)),
        appDir + QStringLiteral("/../share/kestrov64/%1").arg(QLatin1String(kReadMeName)),
#ifdef KV_SOURCE_RES
        QStringLiteral(KV_SOURCE_RES "/%1").arg(QLatin1String(kReadMeName)),
#endif
    };
    for (const QString& path : candidates) {
        // The first existing file wins, so a copy beside the program hides the later ones. isFile
        // also rejects a folder of that name, and the canonical path resolves the ".." of the
        // share candidate.
        const QFileInfo info(path);
        if (info.isFile())
            return info.canonicalFilePath();
    }
    return {};
}

void CCertDlg::OpenReadMe()
{
    const QString path = ReadMePath();
    // The opener runs only when a path was found; a missing page and a failed open end in the same
    // message.
    if (path.isEmpty() || !Opener()(QUrl::fromLocalFile(path)))
        DataExchange::ShowMessage(this, QStringLiteral("Cannot open %1").arg(QLatin1String(kReadMeName)));
}
