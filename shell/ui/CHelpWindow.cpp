/*
 * Loads the manual once, in the constructor, and from then on only moves about in that text by its
 * headings. The Contents button and links inside the manual pass through Go, which puts the
 * section being left on the history before ShowSection replaces it. Back takes the last entry off
 * and calls ShowSection directly, so that going back adds no new entry.
 */
#include "shell/ui/CHelpWindow.h"

#include "shell/ManualIndex.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {
constexpr const char* kManualName = "manual.md";
} // namespace

CHelpWindow::CHelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(tr("Kestrov64 Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    browser = new QTextBrowser(this);
    // Otherwise the browser would load a clicked link itself, besides sending the signal that
    // Follow answers.
    browser->setOpenLinks(false);
    connect(browser, &QTextBrowser::anchorClicked, this, &CHelpWindow::Follow);
    auto* contents = new QPushButton(tr("&Contents"), this);
    back = new QPushButton(tr("&Back"), this);
    back->setEnabled(false);
    connect(contents, &QPushButton::clicked, this, [this] { Go({}); });
    connect(back, &QPushButton::clicked, this, [this] {
        if (!history.isEmpty())
            ShowSection(history.takeLast());
        back->setEnabled(!history.isEmpty());
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(contents);
    buttons->addWidget(back);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(browser);

    const QString path = ManualPath();
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QString folder = QFileInfo(path).absolutePath();
        browser->setSearchPaths({folder});
        // The closing slash counts when relative links are resolved: against "/x/manual" the link
        // "a.png" would become "/x/a.png", against "/x/manual/" it is "/x/manual/a.png".
        browser->document()->setBaseUrl(QUrl::fromLocalFile(folder + QLatin1Char('/')));
        browser->setMarkdown(QString::fromUtf8(file.readAll()));
    } else {
        browser->setPlainText(
            tr("The manual (%1) is not installed beside the program.").arg(QLatin1String(kManualName)));
    }
    resize(760, 640);
}

QString CHelpWindow::ManualPath()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        appDir + QStringLiteral("/../share/kestrov64/manual/%1").arg(QLatin1String(kManualName)),
        appDir + QStringLiteral("/manual/%1").arg(QLatin1String(kManualName)),
#ifdef KV_SOURCE_RES
        QStringLiteral(KV_SOURCE_RES "/../docs/manual/%1").arg(QLatin1String(kManualName)),
#endif
    };
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        // The first candidate that is a file wins; the canonical form takes out the ".." and any
        // symbolic links.
        if (info.isFile())
            return info.canonicalFilePath();
    }
    return {};
}

bool CHelpWindow::ShowSection(const QString& anchor)
{
    // Cleared first, because a text in it after the search is the sign that the heading was found.
    current.clear();
    QTextCursor cursor(browser->document());
    if (!anchor.isEmpty()) {
        for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
            // Ordinary paragraphs have heading level 0. Of several headings with the same anchor
            // the first is taken.
            if (block.blockFormat().headingLevel() > 0 && ManualIndex::Anchor(block.text()) == anchor) {
                cursor.setPosition(block.position());
                current = anchor;
                break;
            }
        }
    }
    browser->setTextCursor(cursor);
    // The heading at the top of the view, not just somewhere in it.
    const QRectF where = browser->document()->documentLayout()->blockBoundingRect(cursor.block());
    browser->verticalScrollBar()->setValue(static_cast<int>(where.top()));
    return anchor.isEmpty() || !current.isEmpty();
}

void CHelpWindow::Follow(const QUrl& url)
{
    // Only a bare "#part" stays in this window; "other.md#part" has a path and goes to the
    // desktop, resolved against the manual's folder.
    if (url.scheme().isEmpty() && url.path().isEmpty() && url.hasFragment()) {
        Go(url.fragment());
        return;
    }
    QDesktopServices::openUrl(browser->document()->baseUrl().resolved(url));
}

void CHelpWindow::Go(const QString& anchor)
{
    // This may be empty, which is a proper entry: it stands for the top.
    history << current;
    back->setEnabled(true);
    ShowSection(anchor);
}
