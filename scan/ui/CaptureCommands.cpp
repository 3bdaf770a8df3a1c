/*
 * Runs the capture and export commands: each takes what it needs from the view's document, asks
 * the user, hands the work to the view's capture or to TrafficExport, and shows a message if that
 * fails. Three static function objects stand in for the dialogs; while one is empty, the real
 * dialog is used. StartCapture leaves the path, mode and frequency in the document's capture
 * setup, and OfferRestart later uses that stored path to start again without asking for a file.
 */
#include "scan/ui/CaptureCommands.h"

#include "common/ui/DataExchange.h"
#include "scan/CKestrov64Doc.h"
#include "scan/TextCapture.h"
#include "scan/TrafficExport.h"
#include "scan/ui/CKestrov64View.h"
#include "scan/ui/CSaveFreqDlg.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

#include <utility>

namespace {
// Created on first use and returned by reference, so that SetFileChooser can replace the stored
// object itself. The two functions below work the same way.
CaptureCommands::FileChooser& Chooser()
{
    static CaptureCommands::FileChooser chooser;
    return chooser;
}

CaptureCommands::FrequencyAsk& Frequency()
{
    static CaptureCommands::FrequencyAsk ask;
    return ask;
}

CaptureCommands::RestartPrompt& Prompt()
{
    static CaptureCommands::RestartPrompt prompt;
    return prompt;
}

// The standard save dialog for a text file; it asks before replacing a file.
QString ChooseTextFile(QWidget* parent)
{
    // A replacement's answer is returned as it is, without the suffix or the overwrite question of
    // the real dialog.
    if (Chooser())
        return Chooser()(parent);
    QFileDialog dialog(parent, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    // Added when the typed name has no suffix: "log" becomes "log.txt".
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void ShowOpenError(QWidget* parent, const QString& path, const QString& failure)
{
    DataExchange::ShowMessage(parent, QDir::toNativeSeparators(path), DataExchange::Icon::Critical,
                              QString::fromLatin1(CaptureCommands::kOpenErrorCaption), failure);
}
} // namespace

// Returns the previous chooser so that a caller can put it back; setting an empty one brings back
// the real dialog. The other two setters follow the same rule.
CaptureCommands::FileChooser CaptureCommands::SetFileChooser(FileChooser chooser)
{
    return std::exchange(Chooser(), std::move(chooser));
}

CaptureCommands::FrequencyAsk CaptureCommands::SetFrequencyAsk(FrequencyAsk ask)
{
    return std::exchange(Frequency(), std::move(ask));
}

CaptureCommands::RestartPrompt CaptureCommands::SetRestartPrompt(RestartPrompt prompt)
{
    return std::exchange(Prompt(), std::move(prompt));
}

// Does nothing while a capture is on, so a running capture keeps its file. Cancelling the file
// dialog leaves the setup untouched.
void CaptureCommands::StartCapture(QWidget* parent, CKestrov64View& view)
{
    CKestrov64Doc* doc = view.Document();
    if (!doc || doc->CaptureSetup().On())
        return;
    const QString path = ChooseTextFile(parent);
    if (path.isEmpty())
        return;
    // The setup holds the path as encoded bytes; OfferRestart reverses this with decodeName. It is
    // stored before the frequency question, so cancelling that one still keeps the new path.
    doc->CaptureSetup().SetPath(QFile::encodeName(path));
    // Copies, which the dialog starts from and may change; the setup gets them back only after OK.
    int32_t mode = doc->CaptureSetup().Mode();
    int64_t frequency = doc->CaptureSetup().Frequency();
    const bool accepted =
        Frequency() ? Frequency()(parent, mode, frequency) : CSaveFreqDlg::Ask(parent, mode, frequency);
    // Cancel keeps the old choices; the capture starts all the same.
    if (accepted) {
        doc->CaptureSetup().SetMode(mode);
        doc->CaptureSetup().SetFrequency(frequency);
    }
    // Comes before Start because the path has changed by now, whether or not the file can be
    // opened.
    doc->SetModified();
    QString failure;
    if (!view.Capture().Start(&failure))
        ShowOpenError(parent, path, failure);
}

void CaptureCommands::StopCapture(QWidget* parent, CKestrov64View& view)
{
    QString failure;
    if (!view.Capture().Stop(&failure))
        DataExchange::ShowMessage(parent, QString::fromLatin1(kWriteErrorText), DataExchange::Icon::Critical,
                                  QString::fromLatin1(DataExchange::kAppCaption), failure);
}

// The document is checked before the dialog, so the user is not asked for a file when there is
// nothing to export.
void CaptureCommands::ExportTraffic(QWidget* parent, CKestrov64View& view)
{
    CKestrov64Doc* doc = view.Document();
    if (!doc)
        return;
    const QString path = ChooseTextFile(parent);
    if (path.isEmpty())
        return;
    QString failure;
    if (!TrafficExport::Save(path, *doc, &failure))
        DataExchange::ShowMessage(parent, QString::fromLatin1(kExportErrorText), DataExchange::Icon::Critical,
                                  QString::fromLatin1(kOpenErrorCaption), failure);
}

// The wording follows the number of paths, and each path gets an indented line of its own with the
// platform's separators. An empty list would get the plural text, but OfferRestart returns before
// that.
QString CaptureCommands::RestartQuestion(const QStringList& paths)
{
    QString text = paths.size() == 1
                       ? QStringLiteral("This document was saved while capturing to the text file\n\n")
                       : QStringLiteral("These documents were saved while capturing to the text files\n\n");
    for (const QString& p : paths)
        text += QStringLiteral("    ") + QDir::toNativeSeparators(p) + QLatin1Char('\n');
    text += paths.size() == 1 ? QStringLiteral("\nRestart the capture? Restarting empties that file.")
                              : QStringLiteral("\nRestart the captures? Restarting empties those files.");
    return text;
}

void CaptureCommands::OfferRestart(QWidget* parent, const QList<CKestrov64View*>& views)
{
    QList<CKestrov64View*> wanting;
    QStringList paths;
    for (CKestrov64View* view : views) {
        CKestrov64Doc* doc = view ? view->Document() : nullptr;
        if (!doc || !doc->CaptureSetup().RestartWanted())
            continue;
        // Cleared before the question is asked, so the wish is used up whatever the answer, and a
        // later call does not ask again for the same document.
        doc->CaptureSetup().SetRestartWanted(false);
        wanting << view;
        paths << QFile::decodeName(doc->CaptureSetup().Path());
    }
    if (wanting.isEmpty())
        return;
    const QString text = RestartQuestion(paths);
    // No is the preselected button, because a yes empties the files.
    const bool yes =
        Prompt() ? Prompt()(parent, text)
                 : QMessageBox::question(parent, QString::fromLatin1(DataExchange::kAppCaption), text,
                                         QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    if (!yes)
        return;
    // The views collected above are used again after the question, so they must still exist when
    // it closes. A capture that fails to start is reported, and the loop goes on with the next.
    for (CKestrov64View* view : wanting) {
        QString failure;
        if (!view->Capture().Start(&failure))
            ShowOpenError(parent, QFile::decodeName(view->Document()->CaptureSetup().Path()), failure);
    }
}
