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

} // namespace
