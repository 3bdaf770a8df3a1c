// The profile store: recent files, the port and line tables handed to the
// library, the bars and the dialog folders, on an INI file of the test's own.
#include "link/test_connect_support.h"

#include "shell/ProfileStore.h"
#include "tarquel/tarquel.h"

#include <QDir>

using namespace kvtest;

namespace {

TEST(ProfileStore, RecentFilesKeepFourNewestFirstWithoutDuplicates)
{
    TempDirGuard dir;
    ProfileStore store(dir.File("profile.ini"));
    EXPECT_EQ(store.RecentFiles(), QStringList({"", "", "", ""}));
    for (const char* f : {"/a", "/b", "/c", "/b", "/d", "/e"})
        store.AddRecentFile(f);
    EXPECT_EQ(store.RecentFiles(), QStringList({"/e", "/d", "/b", "/c"}));

    // A list edited by hand keeps its slots; an added file closes the gaps.
    store.Settings().setValue("Recent File List/File1", "");
    EXPECT_EQ(store.RecentFiles(), QStringList({"", "/d", "/b", "/c"}));
    store.AddRecentFile("/c");
    EXPECT_EQ(store.RecentFiles(), QStringList({"/c", "/d", "/b", ""}));

    // What is written is there for the next run.
    ProfileStore again(dir.File("profile.ini"));
    EXPECT_EQ(again.RecentFiles(), QStringList({"/c", "/d", "/b", ""}));
}

TEST(ProfileStore, PortAndLineTablesReachTheLibrary)
{
    TempDirGuard dir;
    ProfileStore store(dir.File("profile.ini"));
    store.Settings().setValue("Ports/COM7", "/dev/ttyKV7");
    store.Settings().beginWriteArray("Modems");
    const char* lines[][2] = {{"Line A", "/dev/ttyKVA"}, {"", "/dev/ttyKVX"}, {"Line B", "/dev/ttyKVB"}};
    for (int i = 0; i < 3; ++i) {
        store.Settings().setArrayIndex(i);
        store.Settings().setValue("name", lines[i][0]);
        store.Settings().setValue("device", lines[i][1]);
    }
    store.Settings().endArray();

    store.ApplyPortTable();
    char device[256] = {};
    ASSERT_GE(TqGetComPort(7, device, sizeof device), 0);
    EXPECT_STREQ(device, "/dev/ttyKV7");

    store.ApplyLineTable();
    ASSERT_EQ(NumberOfLineDevices(), 2); // the entry without a name is no line
    char name[64] = {};
    GetLineDeviceName(1, name);
    EXPECT_STREQ(name, "Line B");

    // The store owns the whole table: a line removed there is gone here.
    store.Settings().remove("Modems");
    store.ApplyLineTable();
    EXPECT_EQ(NumberOfLineDevices(), 0);
}

TEST(ProfileStore, BarsAndDialogFoldersComeBack)
{
    TempDirGuard dir;
    {
        ProfileStore store(dir.File("profile.ini"));
        EXPECT_TRUE(store.StatusBarShown());
        EXPECT_TRUE(store.BarState().isEmpty());
        store.SetBars("bars", false);
        QDir(dir.path).mkdir("plant");
        store.Remember(FileChoice::Type::Configuration, dir.File("plant/a.tst"));
    }
    ProfileStore store(dir.File("profile.ini"));
    EXPECT_FALSE(store.StatusBarShown());
    EXPECT_EQ(store.BarState(), "bars");
    EXPECT_EQ(store.InitialPath(FileChoice::Type::Configuration, "b.tst"), dir.File("plant/b.tst"));
}

} // namespace
