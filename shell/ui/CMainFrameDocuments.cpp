// The main frame's file commands: new, open, save, close, the recent list,
// the window list, printing and the pcapng export.
#include "shell/ui/CMainFrame.h"

#include "shell/ui/CMainFrameParts.h"
#include "scan/ui/CKestrov64View.h"
#include "common/ui/DataExchange.h"
#include "forms/ui/CCustomView.h"
#include "scan/CKestrov64Doc.h"
#include "scan/TrafficPcapng.h"
#include "scan/ui/CaptureCommands.h"
#include "scan/ui/ScanPrinting.h"
#include "shell/DesktopFile.h"
#include "shell/DocumentManager.h"
#include "shell/FileChoice.h"
#include "shell/ui/CChildFrame.h"
#include "writes/ui/CBlockEditor.h"
#include "writes/ui/CScanWrites.h"

#include <QMenu>
#include <QMdiArea>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrinter>

using namespace MainFrameParts;

// --- documents -------------------------------------------------------------

bool CMainFrame::OpenFile(const QString& path)
{
    // Configurations and patterns are finished inside the switch and report true even when a
    // pattern could only be answered with a message. Only a document falls through, and its result
    // decides the return value.
    switch (DesktopFile::KindOf(path)) {
    case DesktopFile::Kind::Configuration: RestoreConfiguration(path); return true;
    case DesktopFile::Kind::Pattern:
        // The test below reads the action's enabled state, which may date from before the last
        // change of window or connection.
        UpdateCommandUi();
        if (!actions[ID_PRESET_REGS]->isEnabled()) {
            DataExchange::ShowMessage(this, QStringLiteral("A register pattern is written from the Preset Regs editor "
                                                           "of a scan window. Open a scan window on the device's "
                                                           "holding registers, with its connection open, then open "
                                                           "the pattern again.\n\n") +
                                                QDir::toNativeSeparators(path));
            return true;
        }
        // The pattern is left for the editor that RunWrite opens and cleared as soon as that
        // returns, so a later Preset Regs command does not pick it up again.
        CBlockEditor::SetPendingPattern(path);
        RunWrite(&CScanWrites::PresetRegs);
        CBlockEditor::SetPendingPattern({});
        return true;
    case DesktopFile::Kind::Document: break;
    }
    return OpenDocumentFile(path, true) != nullptr;
}

QSize CMainFrame::NewWindowSize(const QSize& area)
{
    // Three quarters of the room, but never past it: a window wider than the
    // frame hides its right edge behind a scroll bar.
    const auto side = [](int room, int least) { return std::max(1, std::min(room, std::max(least, room * 3 / 4))); };
    // An area 1000 wide gives 750. At 500, three quarters is 375, so the least width of 480
    // applies; at 400 that is cut back to 400. An area of size zero still gives 1.
    return QSize(side(area.width(), 480), side(area.height(), 360));
}

CChildFrame* CMainFrame::NewDocument()
{
    return AdoptDocument(documents.New());
}

CChildFrame* CMainFrame::AdoptDocument(std::unique_ptr<CKestrov64Doc> doc)
{
    // The document moves into the frame, which owns it from here on; adding the frame to the area
    // then makes the area the frame's parent.
    auto* frame = new CChildFrame(std::move(doc));
    frame->SetCloseGuard([this](CChildFrame* f) { return AskToSave(f); });
    mdiArea->addSubWindow(frame);
    frame->resize(NewWindowSize(mdiArea->viewport()->size()));
    frame->show();
    mdiArea->setActiveSubWindow(frame);
    return frame;
}

void CMainFrame::OnFileNew()
{
    NewDocument();
}

QString CMainFrame::Choose(FileChoice::Type type, const QString& caption, const QString& suggestion, bool save)
{
    // Worked out before the branch, so a replaced chooser is given the same starting path as the
    // real dialog.
    const QString initial = profile.InitialPath(type, suggestion);
    QString path;
    if (Chooser()) {
        path = Chooser()(this, caption, initial, save);
    } else {
        QFileDialog dialog(this, caption);
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setNameFilter(FileChoice::Filter(type));
        // The dialog adds the extension itself, so that its overwrite question
        // is about the file that will be written.
        if (save)
            dialog.setDefaultSuffix(FileChoice::Extension(type).mid(1));
        // The initial path may be a bare folder or a folder with a suggested name; only the latter
        // has a file to preselect.
        const QFileInfo start(initial);
        if (start.isDir()) {
            dialog.setDirectory(initial);
        } else {
            dialog.setDirectory(start.absolutePath());
            dialog.selectFile(start.fileName());
        }
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    // An empty path means cancelled and must not be remembered as the last choice.
    if (path.isEmpty())
        return path;
    profile.Remember(type, path);
    // The dialog has already added its suffix, so this matters for a replaced chooser, which
    // returns the name as given.
    return save ? FileChoice::WithExtension(type, path) : path;
}

void CMainFrame::OnFileOpen()
{
    const QString path = Choose(FileChoice::Type::Document, tr("Open"), QString(), false);
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

CChildFrame* CMainFrame::OpenDocumentFile(const QString& path, bool formWhenItems)
{
    if (path.isEmpty())
        return nullptr;
    // A file that is already open is brought to the front, so one path does not end up in two
    // windows that could overwrite each other's changes.
    for (CChildFrame* f : Frames()) {
        if (DocumentManager::SameFile(f->path, path)) {
            mdiArea->setActiveSubWindow(f);
            return f;
        }
    }
    DocumentManager::Opened opened = documents.Open(path, formWhenItems);
    if (!opened.doc) {
        DataExchange::ShowMessage(this, opened.message);
        return nullptr;
    }
    auto* frame = new CChildFrame(std::move(opened.doc));
    // Taken from the manager's result, not from the argument, so later saves and the comparison
    // above use the path it reports.
    frame->path = opened.path;
    frame->SetCloseGuard([this](CChildFrame* f) { return AskToSave(f); });
    mdiArea->addSubWindow(frame);
    frame->resize(NewWindowSize(mdiArea->viewport()->size()));
    frame->show();
    // Comes after the default size has been set, so that a placement stored with the document has
    // the last word.
    frame->ApplyPlacement();
    mdiArea->setActiveSubWindow(frame);
    RefreshRecentMenu();
    // During a configuration restore the windows are collected for one common question; otherwise
    // the question is put at once for this window.
    if (frame->Document()->CaptureSetup().RestartWanted()) {
        if (captureRestarts_)
            captureRestarts_->push_back(frame->ScanView());
        else
            CaptureCommands::OfferRestart(this, {frame->ScanView()});
    }
    return frame;
}

bool CMainFrame::SaveDocument(CChildFrame* frame, bool saveAs)
{
    if (!frame)
        return false;
    QString path = frame->path;
    if (saveAs || path.isEmpty()) {
        path = Choose(FileChoice::Type::Document, tr("Save As"),
                      DocumentManager::SaveSuggestion(*frame->Document(), frame->path), true);
        if (path.isEmpty())
            return false;
    }
    // Has to precede Save, so that the document carries the window's present placement when it is
    // written.
    frame->StorePlacement();
    const DocumentManager::Saved saved = documents.Save(*frame->Document(), frame->path, path);
    if (!saved.ok) {
        DataExchange::ShowMessage(this, saved.message);
        return false;
    }
    // Path and modified flag change only after a successful save. A failed one leaves the window
    // tied to its old file and still marked as changed.
    frame->path = saved.path;
    frame->SetModified(false);
    RefreshRecentMenu();
    return true;
}

void CMainFrame::OnFileSave(bool saveAs)
{
    SaveDocument(ActiveFrame(), saveAs);
}

bool CMainFrame::AskToSave(CChildFrame* frame)
{
    const QString text = DocumentManager::SavePromptText(*frame->Document());
    const int answer = Prompt() ? Prompt()(this, text)
                                : QMessageBox::question(this, kAppTitle, text,
                                                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    // A failed save, or a cancelled Save As for a document without a path, returns false and so
    // keeps the window open.
    if (answer == QMessageBox::Yes)
        return SaveDocument(frame, false);
    return true;
}

bool CMainFrame::CloseAllDocuments()
{
    // Stops at the first window that stays open; those closed before it are not brought back.
    // Frames returns its own list, so closing windows does not disturb the loop.
    for (CChildFrame* f : Frames())
        if (!f->close())
            return false;
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!CloseAllDocuments()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void CMainFrame::RefreshRecentMenu()
{
    // Indexed up to kRecentFiles below, so the profile has to supply that many entries, with empty
    // strings for unused slots.
    const QStringList files = profile.RecentFiles();
    bool any = false;
    for (int i = 0; i < kRecentFiles; ++i) {
        const QString& f = files[i];
        QAction* a = recentActions[i];
        a->setVisible(!f.isEmpty());
        // An "&" in a file name is text, not a mnemonic.
        a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(
            QFileInfo(f).fileName().replace(QLatin1Char('&'), QStringLiteral("&&"))));
        a->setToolTip(f);
        a->setStatusTip(f);
        // The action's handler opens this path; the visible text holds only the file name, so
        // "a&b" in the first slot reads "&1 a&&b".
        a->setProperty("path", f);
        any = any || !f.isEmpty();
    }
    recentSeparator->setVisible(any);
}

void CMainFrame::RefreshWindowMenu()
{
    // Deleting an action also takes it out of the menu, separator included; clear then drops the
    // pointers left behind.
    for (QAction* a : windowListActions)
        delete a;
    windowListActions.clear();
    const QList<CChildFrame*> frames = Frames();
    if (frames.isEmpty())
        return;
    windowListActions << windowMenu->addSeparator();
    int n = 0;
    for (CChildFrame* f : frames) {
        // Keys 1 to 9 pick the first nine windows; an "&" in a title is text.
        QString title = f->windowTitle().replace(QLatin1Char('&'), QStringLiteral("&&"));
        ++n;
        QAction* a = windowMenu->addAction(n <= 9 ? QStringLiteral("&%1 %2").arg(n).arg(title)
                                                  : QStringLiteral("%1 %2").arg(n).arg(title));
        a->setCheckable(true);
        a->setChecked(f == ActiveFrame());
        // The action holds a plain pointer to the frame, so the list must be rebuilt after a
        // window closes and before an entry is picked.
        connect(a, &QAction::triggered, this, [this, f] { mdiArea->setActiveSubWindow(f); });
        windowListActions << a;
    }
}

void CMainFrame::OnArrangeIcons()
{
    // Minimised windows line up along the bottom edge, left to right.
    int x = 0;
    const int bottom = mdiArea->viewport()->height();
    for (CChildFrame* f : Frames()) {
        if (!f->isMinimized())
            continue;
        // In a viewport 600 high, a minimised window 30 high goes to y = 570, and the next one
        // starts where its width ends.
        f->move(x, bottom - f->height());
        x += f->width();
    }
}

void CMainFrame::OnPrint(bool preview)
{
    UpdateCommandUi();
    const CChildFrame* f = ActiveFrame();
    if (!f)
        return;
    // Created on first use and shared with OnPrintSetup, so page settings chosen there apply to
    // later printing and previews.
    if (!printer)
        printer = std::make_unique<QPrinter>();
    if (const CCustomView* form = f->FormView()) {
        // A form prints itself, scaled to the page, in its background colour.
        QPointer<const CCustomView> target(form);
        // Drawing happens while a print or preview window may be open. The guarded pointer turns
        // null if the form is destroyed meanwhile, and nothing is drawn then.
        const auto draw = [target](QPrinter& p) {
            if (target)
                target->Print(p);
        };
        if (preview)
            ScanPrinting::PreviewWith(*printer, this, draw);
        else
            ScanPrinting::PrintWith(*printer, this, draw);
        return;
    }
    if (!f->ScanView() || !ScanPrinting::CanPrint(f->Document()))
        return;
    if (preview)
        ScanPrinting::Preview(*f->ScanView(), *printer, this);
    else
        ScanPrinting::Print(*f->ScanView(), *printer, this);
}

void CMainFrame::OnExportPcapng()
{
    CKestrov64Doc* doc = ActiveDocument();
    if (!doc || doc->isForm)
        return;
    const QString caption = tr("Export Traffic as pcapng");
    const QString suggestion = doc->baseTitle + QStringLiteral(".pcapng");
    QString path = Chooser() ? Chooser()(this, caption, suggestion, true)
                             : QFileDialog::getSaveFileName(this, caption, suggestion,
                                                            tr("pcapng captures (*.pcapng);;All files (*)"));
    if (path.isEmpty())
        return;
    // "run" becomes "run.pcapng", while "run.cap" keeps the extension that was typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pcapng");
    QString detail;
    if (!TrafficPcapng::Save(path, doc->Frames(), &detail))
        DataExchange::ShowMessage(this, WithDetail(tr("The traffic could not be exported."), detail));
}

void CMainFrame::OnPrintSetup()
{
    if (!printer)
        printer = std::make_unique<QPrinter>();
    QPageSetupDialog dialog(printer.get(), this);
    // The dialog writes accepted settings straight into the shared printer, so its result needs no
    // handling.
    dialog.exec();
}
