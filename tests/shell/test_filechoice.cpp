// What the file dialogs start from and give back: filters, start folders,
// remembered folders and the extension of a saved name.
#include "link/test_connect_support.h"

#include "shell/FileChoice.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

using namespace kvtest;
using Type = FileChoice::Type;

namespace {

TEST(FileChoice, FiltersNameTheTypeAndAllFiles)
{
    EXPECT_EQ(FileChoice::Filter(Type::Configuration), "Configuration files (*.tst);;All files (*)");
    EXPECT_EQ(FileChoice::Filter(Type::Document), "Kestrov64 documents (*.kv64);;All files (*)");
}

TEST(FileChoice, ExtensionIsAddedOnlyWhenNoneWasTyped)
{
    struct Case
    {
        Type type;
        QString typed, saved;
    };
    const Case cases[] = {
        {Type::Configuration, "/d/plant", "/d/plant.tst"},
        {Type::Configuration, "/d/plant.tst", "/d/plant.tst"},
        {Type::Configuration, "/d/plant.old", "/d/plant.old"},
        {Type::Configuration, "/d/plant.", "/d/plant."},       // a typed dot: the name is complete
        {Type::Configuration, "/d.x/plant", "/d.x/plant.tst"}, // a dot in the folder does not count
        {Type::Configuration, "/d/.hidden", "/d/.hidden"},
        {Type::Document, "/d/pump", "/d/pump.kv64"},
        {Type::Document, "pump", "pump.kv64"},
        {Type::Document, "/d/pump.kv", "/d/pump.kv"},
        {Type::Document, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileChoice::WithExtension(c.type, c.typed), c.saved) << c.typed.toStdString();
}

TEST(FileChoice, DialogsStartInTheLastFolderElseTheDocumentsFolder)
{
    TempDirGuard dir;
    QSettings profile(dir.File("profile.ini"), QSettings::IniFormat);
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QDir(documents).exists())
        documents = QDir::homePath();
    EXPECT_EQ(FileChoice::StartFolder(Type::Configuration, profile), documents);
    EXPECT_EQ(FileChoice::InitialPath(Type::Document, profile, "Kestrov641"), documents + "/Kestrov641");
    EXPECT_EQ(FileChoice::InitialPath(Type::Document, profile, ""), documents);

    QDir(dir.path).mkdir("plant");
    FileChoice::Remember(Type::Configuration, profile, dir.File("plant/a.tst"));
    EXPECT_EQ(FileChoice::StartFolder(Type::Configuration, profile), dir.File("plant"));
    EXPECT_EQ(FileChoice::InitialPath(Type::Configuration, profile, "b.tst"), dir.File("plant/b.tst"));
    EXPECT_EQ(FileChoice::StartFolder(Type::Document, profile), documents); // each type its own folder
    // A full path is kept as it is (Save As of a saved document).
    EXPECT_EQ(FileChoice::InitialPath(Type::Configuration, profile, "/else/where.tst"), "/else/where.tst");
    // A remembered folder that is gone: back to the documents folder.
    QDir(dir.File("plant")).removeRecursively();
    EXPECT_EQ(FileChoice::StartFolder(Type::Configuration, profile), documents);
    FileChoice::Remember(Type::Configuration, profile, QString()); // a cancelled dialog changes nothing
    EXPECT_EQ(profile.value("File Dialogs/ConfigurationFolder").toString(), dir.File("plant"));
}

} // namespace
