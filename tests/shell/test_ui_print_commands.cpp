// File > Print... and Print Preview in the main frame: enabled while the
// active scan window shows its data, off in traffic mode and without a
// window; Print runs the print dialog on the frame's printer.
#include "shell/test_ui_env.h"

#include "common/ui/DataExchange.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ui/ScanPrinting.h"
#include "shell/SettingsFile.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"
#include "scan/CAppCore.h"

#include <QImage>
#include <QProcess>

#include <QAction>
#include <QFile>
#include <QMessageBox>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

TEST(PrintCommands, EnabledLikePrintAndOffInTrafficMode)
{
    QFile::remove(SettingsFile::DefaultPath());
    const auto prompt = CMainFrame::SetSavePrompt([](QWidget*, const QString&) { return int(QMessageBox::No); });
    QTemporaryDir dir;
    {
        CMainFrame frame;
        frame.show();
        kvui::Settle();
        auto enabled = [&](int id) {
            frame.UpdateCommandUi();
            return frame.Action(id)->isEnabled();
        };
        const int ids[] = {CMainFrame::ID_FILE_PRINT_DOC, CMainFrame::ID_FILE_PRINT_PREVIEW, CMainFrame::ID_FILE_PRINT};
        for (int id : ids)
            EXPECT_FALSE(enabled(id)) << id << " without a window";
        ASSERT_TRUE(frame.NewDocument());
        kvui::Settle();
        for (int id : ids)
            EXPECT_TRUE(enabled(id)) << id << " with data shown";
        EXPECT_EQ(frame.Action(CMainFrame::ID_FILE_PRINT_PREVIEW)->text(), QStringLiteral("Print Pre&view"));
        // The idle step leaves an unchanged command alone: a state that flips
        // and flips back on every pass wakes the event loop for ever.
        for (int id : ids) {
            QSignalSpy changed(frame.Action(id), &QAction::changed);
            frame.UpdateCommandUi();
            EXPECT_EQ(changed.count(), 0) << id;
        }

        // Print goes through the dialog to the page (here a PDF file).
        const QString pdf = dir.filePath(QStringLiteral("frame.pdf"));
        int dialogs = 0;
        const auto old = ScanPrinting::SetDialogRunner([&](QPrinter& printer, QWidget*) {
            ++dialogs;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        frame.Action(CMainFrame::ID_FILE_PRINT_DOC)->trigger();
        ScanPrinting::SetDialogRunner(old);
        EXPECT_EQ(dialogs, 1);
        EXPECT_GT(QFile(pdf).size(), 500);

        frame.OnShowTraffic(1);
        for (int id : ids)
            EXPECT_FALSE(enabled(id)) << id << " in traffic mode";
        frame.OnShowTraffic(0);
        for (int id : ids)
            EXPECT_TRUE(enabled(id)) << id << " back to data";
    }
    CMainFrame::SetSavePrompt(prompt);
}

// A custom form prints through the same dialog: the page is the form, scaled
// to the paper, on its own background colour; the preview shows it too.
TEST(PrintCommands, AFormPrintsItsPageAndPreviews)
{
    QFile::remove(SettingsFile::DefaultPath());
    const auto prompt = CMainFrame::SetSavePrompt([](QWidget*, const QString&) { return int(QMessageBox::No); });
    QTemporaryDir dir;
    {
        CMainFrame frame;
        frame.show();
        kvui::Settle();
        const int mode = frame.Core().formMode;
        frame.Core().formMode = 1;
        CChildFrame* child = frame.NewDocument();
        frame.Core().formMode = mode;
        ASSERT_TRUE(child && child->FormView());
        child->Document()->Display().SetBackground(ColorRef::FromRgb(0x20, 0x90, 0x40));
        kvui::Settle();
        frame.UpdateCommandUi();
        for (int id : {CMainFrame::ID_FILE_PRINT_DOC, CMainFrame::ID_FILE_PRINT_PREVIEW, CMainFrame::ID_FILE_PRINT})
            EXPECT_TRUE(frame.Action(id)->isEnabled()) << id << " on a form";

        const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
        const auto old = ScanPrinting::SetDialogRunner([&](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        frame.Action(CMainFrame::ID_FILE_PRINT_DOC)->trigger();
        ScanPrinting::SetDialogRunner(old);
        ASSERT_TRUE(QFile::exists(pdf));
        const QString png = dir.filePath(QStringLiteral("form"));
        ASSERT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                                    {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), pdf, png}),
                  0);
        const QImage page(png + QStringLiteral(".png"));
        ASSERT_FALSE(page.isNull());
        // Near the top left of the printable area the page is the form's colour.
        const QColor c = page.pixelColor(page.width() / 8, page.height() / 20);
        EXPECT_NEAR(c.red(), 0x20, 8);
        EXPECT_NEAR(c.green(), 0x90, 8);
        EXPECT_NEAR(c.blue(), 0x40, 8);

        int previews = 0;
        const auto oldPreview = ScanPrinting::SetPreviewRunner([&](QPrintPreviewDialog&) { ++previews; });
        frame.Action(CMainFrame::ID_FILE_PRINT_PREVIEW)->trigger();
        ScanPrinting::SetPreviewRunner(oldPreview);
        EXPECT_EQ(previews, 1);
    }
    CMainFrame::SetSavePrompt(prompt);
}

} // namespace
