/*
 * Makes, loads and saves documents and hands back the outcome as a value, leaving messages and
 * windows to the caller. Open and Save return early on failure, so titles and the recent-file list
 * change only once the file work has succeeded. The form flag lives in the shared core, where
 * other code can change it as well.
 */
#include "shell/DocumentManager.h"

#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "scan/IFormItems.h"
#include "shell/ProfileStore.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {
// A failed save's message: the fixed text, then the path and the system's reason.
QString WithDetail(const QString& text, const QString& detail)
{
    return detail.isEmpty() ? text : text + QStringLiteral("\n\n") + detail;
}
} // namespace

void DocumentManager::SetFormMode(bool form)
{
    core_.formMode = form ? 1 : 0;
}

bool DocumentManager::FormMode() const
{
    return core_.formMode != 0;
}

std::unique_ptr<CKestrov64Doc> DocumentManager::New()
{
    auto doc = std::make_unique<CKestrov64Doc>(core_);
    // Counting up before use makes the first title "Kestrov641"; numbers are not reused when a
    // document closes.
    doc->InitNew(QStringLiteral("Kestrov64%1").arg(++untitledCount_));
    return doc;
}

DocumentManager::Opened DocumentManager::Open(const QString& path, bool formWhenItems)
{
    Opened opened;
    opened.path = QFileInfo(path).absoluteFilePath();
    auto doc = std::make_unique<CKestrov64Doc>(core_);
    QString error;
    if (!DocumentFile::Load(path, *doc, &error)) {
        // doc stays null and the partly loaded document is deleted on return, while path is
        // already filled in.
        opened.message = error.isEmpty() ? DocumentFile::kOpenError : error;
        return opened;
    }
    // Items() may be null, so it is tested before Count().
    if (formWhenItems && !doc->isForm && doc->Form().Items() && doc->Form().Items()->Count() > 0) {
        doc->isForm = 1;
        doc->UpdateTitle();
    }
    opened.doc = std::move(doc);
    profile_.AddRecentFile(opened.path);
    return opened;
}

DocumentManager::Saved DocumentManager::Save(CKestrov64Doc& doc, const QString& currentPath, const QString& path)
{
    Saved saved;
    saved.path = currentPath;
    QString error, detail;
    if (!DocumentFile::Save(path, doc, &error, &detail)) {
        saved.message = WithDetail(error.isEmpty() ? DocumentFile::kSaveError : error, detail);
        return saved;
    }
    // A first save has an empty currentPath and so counts as a move: saving to "plant.kv64" gives
    // that title and an absolute path.
    if (currentPath != path) {
        saved.path = QFileInfo(path).absoluteFilePath();
        doc.SetBaseTitle(QFileInfo(path).fileName());
    }
    saved.ok = true;
    profile_.AddRecentFile(saved.path);
    return saved;
}

QString DocumentManager::SaveSuggestion(const CKestrov64Doc& doc, const QString& currentPath)
{
    return currentPath.isEmpty() ? doc.baseTitle : currentPath;
}

bool DocumentManager::SameFile(const QString& a, const QString& b)
{
    // Without the empty tests, two documents that were never saved would count as the same file.
    return !a.isEmpty() && !b.isEmpty() && QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

QString DocumentManager::SavePromptText(const CKestrov64Doc& doc)
{
    return QCoreApplication::translate("CMainFrame", "Save changes to %1?").arg(doc.baseTitle);
}
