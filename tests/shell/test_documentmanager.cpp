// File New, Open and Save without a window: names, the form flag, the
// document file's messages and the recent-file list.
#include "link/test_connect_support.h"

#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "shell/DocumentManager.h"
#include "shell/ProfileStore.h"

#include <QDir>
#include <QFile>

using namespace kvtest;

namespace {

// Each test builds one of these for a folder and profile of its own. The member order counts:
// profile takes its path from dir, and documents is built on core and profile, so dir comes first
// and is destroyed last.
struct Manager
{
    TempDirGuard dir;
    CAppCore core;
    ProfileStore profile{dir.File("profile.ini")};
    DocumentManager documents{core, profile};
};

TEST(DocumentManager, NewCountsItsNamesAndFollowsTheFormFlag)
{
    Manager m;
    auto first = m.documents.New();
    EXPECT_EQ(first->baseTitle, "Kestrov641");
    EXPECT_EQ(first->title, "Kestrov641 (Not Connected)");
    EXPECT_EQ(first->isForm, 0);
    // Set between the two calls to New, so the second document is made as a form; its title is the
    // bare name, without the connection state a scan document shows.
    m.documents.SetFormMode(true);
    EXPECT_TRUE(m.documents.FormMode());
    auto form = m.documents.New();
    EXPECT_EQ(form->baseTitle, "Kestrov642"); // one count for scans and forms
    EXPECT_EQ(form->isForm, 1);
    EXPECT_EQ(form->title, "Kestrov642");
}

TEST(DocumentManager, SaveNamesTheDocumentAndOpenReadsItBack)
{
    Manager m;
    auto doc = m.documents.New();
    // 750 is the mark to follow: Save puts it into the file, and it must come out again in the
    // separate document Open makes.
    doc->Poll().SetScanRate(750);
    EXPECT_EQ(DocumentManager::SaveSuggestion(*doc, QString()), "Kestrov641");

    const QString file = m.dir.File("pump.kv64");
    // The second argument is the path the document has now, empty before its first save; the third
    // is the target.
    const DocumentManager::Saved saved = m.documents.Save(*doc, QString(), file);
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    EXPECT_EQ(saved.path, file);
    EXPECT_EQ(doc->baseTitle, "pump.kv64");
    EXPECT_EQ(DocumentManager::SaveSuggestion(*doc, saved.path), file);
    EXPECT_EQ(DocumentManager::SavePromptText(*doc), "Save changes to pump.kv64?");
    EXPECT_EQ(m.profile.RecentFiles().value(0), file);

    // Saved again in place: the title and the list stay.
    doc->SetBaseTitle("kept");
    // Current path and target are equal here. A save that renamed would turn "kept" back into
    // pump.kv64.
    ASSERT_TRUE(m.documents.Save(*doc, saved.path, saved.path).ok);
    EXPECT_EQ(doc->baseTitle, "kept");

    // The /./ spells the same file another way; Open gives back the plain form.
    const DocumentManager::Opened opened = m.documents.Open(m.dir.path + "/./pump.kv64");
    ASSERT_NE(opened.doc, nullptr) << opened.message.toStdString();
    EXPECT_EQ(opened.path, file);
    EXPECT_EQ(opened.doc->Poll().ScanRate(), 750);
    EXPECT_TRUE(DocumentManager::SameFile(opened.path, m.dir.path + "/./pump.kv64"));
    // Two empty paths are equal as strings but name no file, so they do not count as the same one.
    EXPECT_FALSE(DocumentManager::SameFile(QString(), QString()));
}

TEST(DocumentManager, FailuresSayWhyAndLeaveTheListAndTheFileAlone)
{
    Manager m;
    auto doc = m.documents.New();
    const QString file = m.dir.File("pump.kv64");
    ASSERT_TRUE(m.documents.Save(*doc, QString(), file).ok);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    // Open: a missing file, and one that is no document.
    DocumentManager::Opened missing = m.documents.Open(m.dir.File("none.kv64"));
    EXPECT_EQ(missing.doc, nullptr);
    EXPECT_EQ(missing.message, DocumentFile::kOpenError);
    QFile junk(m.dir.File("junk.kv64"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a document");
    junk.close();
    DocumentManager::Opened bad = m.documents.Open(junk.fileName());
    EXPECT_EQ(bad.doc, nullptr);
    EXPECT_FALSE(bad.message.isEmpty());

    // Save into a folder that is not there: the message, the old name kept.
    const DocumentManager::Saved saved = m.documents.Save(*doc, file, m.dir.File("gone/pump.kv64"));
    EXPECT_FALSE(saved.ok);
    EXPECT_TRUE(saved.message.startsWith(DocumentFile::kSaveError)) << saved.message.toStdString();
    EXPECT_EQ(saved.path, file);
    EXPECT_EQ(doc->baseTitle, "pump.kv64");
    // Four slots, filled from the front: the first save put its name in, and the two failed opens
    // and the failed save added none.
    EXPECT_EQ(m.profile.RecentFiles(), QStringList({file, "", "", ""}));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

} // namespace
