// The manual behind Help > Help Topics, the toolbar's Help button and F1:
// the window, the section F1 opens for a dialog, and every link of the manual.
#include "shell/test_ui_env.h"

#include "link/ui/CConnectDlg.h"
#include "forms/ui/CRegisterPropDlg.h"
#include "scan/ui/CArrayDlg.h"
#include "shell/ManualIndex.h"
#include "shell/ui/CHelpCommands.h"
#include "shell/ui/CHelpWindow.h"
#include "shell/ui/CMainFrame.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

namespace {

// Returns an empty string when the manual can't be opened, so a test that loops over the text must
// first make sure there is some.
QString ManualText()
{
    QFile file(CHelpWindow::ManualPath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The heading of the block at the top of the window's view.
QString TopHeading(CHelpWindow& window)
{
    QTextBrowser* browser = window.Browser();
    // The point is in viewport coordinates, a few pixels in from the corner, so it picks the first
    // block on view after any scrolling.
    const QTextCursor top = browser->cursorForPosition(QPoint(4, 4));
    // The top block may be a plain paragraph, so the search runs down to the next heading. With no
    // heading at or below the top, the result is empty.
    for (QTextBlock block = top.block(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0)
            return block.text();
    return {};
}

TEST(Manual, EveryLinkResolvesAndEveryWindowHasItsSection)
{
    const QString path = CHelpWindow::ManualPath();
    ASSERT_FALSE(path.isEmpty());
    const QString text = ManualText();
    // Relative targets such as pictures are looked up from the manual's own folder, not from the
    // directory the test runs in.
    EXPECT_EQ(ManualIndex::BrokenLinks(text, QFileInfo(path).absolutePath()), QStringList());
    QTextDocument document;
    document.setMarkdown(text);
    const QStringList anchors = ManualIndex::Anchors(document);
    // Each class name is passed alone, as a list of one, and the section it maps to must be a real
    // heading anchor in the parsed manual.
    for (const QString& name : ManualIndex::KnownClasses())
        EXPECT_TRUE(anchors.contains(ManualIndex::SectionFor({name}))) << name.toStdString();
    // The check itself finds what is broken.
    EXPECT_EQ(ManualIndex::BrokenLinks(QStringLiteral("# A\n[x](#a) [y](#b) ![z](missing.png)"), QDir::tempPath()),
              (QStringList{QStringLiteral("#b"), QStringLiteral("missing.png")}));
}

// The manual quotes nothing: a quoted block is a menu path whose "> " was
// wrapped to the start of a line, and it shows as a cut-off sentence.
TEST(Manual, NoMenuPathIsWrappedIntoAQuote)
{
    QTextDocument document;
    document.setMarkdown(ManualText());
    // An unreadable manual would give an almost empty document and the loop below would pass
    // without checking anything.
    ASSERT_GT(document.blockCount(), 100);
    // A block without the quote property reads as 0, so ordinary paragraphs pass.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.blockFormat().intProperty(QTextFormat::BlockQuoteLevel), 0) << block.text().toStdString();
}

TEST(Manual, AnchorsAreTheHeadingsAsMarkdownRenderersMakeThem)
{
    // Punctuation is dropped without leaving a gap, while inner spaces become hyphens: "Modbus/TCP
    // (TLS)" gives "modbustcp-tls". Blanks at the ends vanish.
    const std::pair<const char*, const char*> cases[] = {
        {"Secure Modbus/TCP (TLS)", "secure-modbustcp-tls"},
        {"Serial lines (RTU and ASCII)", "serial-lines-rtu-and-ascii"},
        {"Traffic export and pcapng", "traffic-export-and-pcapng"},
        {"  Getting started ", "getting-started"},
    };
    for (const auto& [heading, anchor] : cases)
        EXPECT_EQ(ManualIndex::Anchor(QString::fromLatin1(heading)), QString::fromLatin1(anchor)) << heading;
}

TEST(HelpCommands, HelpTopicsShowsTheManualFromTheTop)
{
    CMainFrame frame;
    frame.show();
    QAction* topics = nullptr;
    for (QAction* a : frame.findChildren<QAction*>())
        if (a->text() == QStringLiteral("&Help Topics"))
            topics = a;
    ASSERT_NE(topics, nullptr);
    // Brings the action's enabled state up to date first, because trigger() does nothing on an
    // action that was explicitly disabled.
    frame.UpdateCommandUi();
    EXPECT_TRUE(topics->isEnabled());
    topics->trigger();
    CHelpWindow* window = frame.Help()->LastWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrov64 Help"));
    EXPECT_EQ(TopHeading(*window), QStringLiteral("Kestrov64 manual"));
    // A link inside the manual goes to its section.
    emit window->Browser()->anchorClicked(QUrl(QStringLiteral("#troubleshooting")));
    kvui::Settle();
    EXPECT_EQ(window->CurrentSection(), QStringLiteral("troubleshooting"));
    EXPECT_EQ(TopHeading(*window), QStringLiteral("Troubleshooting"));
    const QString folder = qEnvironmentVariable("KV_SCREENSHOTS");
    if (!folder.isEmpty())
        window->grab().save(QDir(folder).filePath(QStringLiteral("help-manual.png")));
}

TEST(HelpCommands, F1InADialogOpensItsSectionInAWindowThatIsNotBlocked)
{
    CMainFrame frame;
    frame.show();
    kvui::Settle();
    struct Case
    {
        // Builds a dialog only when its turn comes; the loop owns the result and deletes it.
        std::function<QDialog*()> make;
        const char* heading;
    };
    const Case cases[] = {
        {[&] { return new CConnectDlg(ConnectDlgValues{}, &frame); }, "Connecting to a device"},
        {[&] { return new CArrayDlg(ArrayDlgValues{}, &frame); }, "The window definition"},
        {[&] { return new CRegisterPropDlg(RegisterDlgValues{}, &frame); }, "Item property dialogs"},
    };
    for (const Case& c : cases) {
        QDialog* dialog = c.make();
        QString section;
        QString top;
        // Starts as true so that a help window that never appears fails the test. While the dialog
        // is the active modal widget, the window must be its child, since Qt blocks input to
        // windows outside the modal one's own children.
        bool blocked = true;
        // exec() does not return until the dialog closes, so the key press and the readings run
        // from a zero timer inside its event loop. The results go into the locals above and are
        // judged afterwards.
        QTimer::singleShot(0, dialog, [&] {
            // The key goes to the control with the focus, as a real key press would, or to the
            // dialog itself if none has it.
            QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QTest::keyClick(focus, Qt::Key_F1);
            CHelpWindow* window = frame.Help()->LastWindow();
            if (window) {
                section = window->CurrentSection();
                top = TopHeading(*window);
                // Opened over a modal dialog, the manual must still take input.
                blocked = window->testAttribute(Qt::WA_Disabled) || !window->isVisible() ||
                          (QApplication::activeModalWidget() == dialog && window->parentWidget() != dialog);
            }
            // Ends exec(); without it the test would wait forever.
            dialog->reject();
        });
        dialog->exec();
        EXPECT_EQ(top, QString::fromLatin1(c.heading)) << c.heading;
        EXPECT_FALSE(section.isEmpty()) << c.heading;
        EXPECT_FALSE(blocked) << c.heading;
        delete dialog;
    }
}

TEST(HelpCommands, F1InTheFrameOpensTheActiveWindowsSection)
{
    CMainFrame frame;
    frame.show();
    frame.NewDocument();
    kvui::Settle();
    // No key is pressed here: the section is asked for directly, with the new document's window as
    // the context.
    EXPECT_EQ(frame.Help()->ContextSection(), QStringLiteral("scan-windows"));
}

} // namespace
