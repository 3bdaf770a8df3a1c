// kv64-8.cfg byte by byte: layout, version gate, short files, atomic writes.
#include "common/FileSizeLimit.h"
#include "common/StoredFileBytes.h"
#include "link/test_connect_support.h"

#include "shell/SettingsFile.h"

#include <QDir>
#include <QFile>

using namespace kvtest;

namespace {

// False on a failed open or a short write, so the ASSERT_TRUE around it stops a test before it
// reads an incomplete input file.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty file. That is enough here
// because every comparison expects content.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SettingsFile, DefaultsAreWrittenByteForByte)
{
    CAppCore app;
    TempDirGuard dir;
    ASSERT_TRUE(SettingsFile::Write(dir.File("kv64-8.cfg"), app));
    // The expected bytes depend on this core's token, which goes into the window slot, and on a
    // poll delay of 250.
    EXPECT_EQ(ReadFile(dir.File("kv64-8.cfg")).toHex(), DefaultSettingsFile(app.NotifyToken(), 250).toHex());
}

TEST(SettingsFile, EveryFieldIsReadAndWrittenBack)
{
    CAppCore app;
    TempDirGuard dir;
    ASSERT_TRUE(WriteFile(dir.File("in.cfg"), CustomSettingsFile()));
    ASSERT_EQ(SettingsFile::Read(dir.File("in.cfg"), app), SettingsFile::ReadStatus::Loaded);
    const ConnectionSettings& q = app.quickSettings;
    EXPECT_EQ(q.name, "COMM4");
    EXPECT_EQ(q.address, "10.0.0.9");
    EXPECT_EQ(q.portNumber, 4);
    EXPECT_EQ(q.isTelnet, 1);
    EXPECT_EQ(q.isIpv6, 1);
    EXPECT_EQ(q.tcpPort, 1502);
    EXPECT_EQ(q.mode, 0);
    EXPECT_EQ(q.timeout, 900);
    EXPECT_EQ(q.serial.baud, 9600u);
    EXPECT_EQ(q.serial.dataBits, 7);
    EXPECT_EQ(q.serial.rtsTail, 6);
    EXPECT_EQ(q.connectInfo.window, app.NotifyToken()); // the stored slot is replaced
    EXPECT_EQ(q.connectInfo.timeout, 900u);
    EXPECT_EQ(app.displayDefaults.font.FaceName(), "Mono");
    EXPECT_EQ(app.displayDefaults.background.value, 0x405060u);
    EXPECT_EQ(app.displayDefaults.displayFormat, 9);
    EXPECT_EQ(app.autoStartEnabled, 1);
    EXPECT_EQ(app.autoStartPath, "/tmp/auto.tst");
    EXPECT_EQ(app.forceMultiWrite, 1);
    EXPECT_EQ(app.pollDelay, 120);
    // The poll delay is also kept outside the core, and reading the file has to update both
    // places.
    EXPECT_EQ(GetPollDelay(), 120);
    EXPECT_EQ(q.isSecure, 1);
    EXPECT_EQ(q.keyFile, "a.key");
    EXPECT_EQ(q.isRaw, 0); // an old file's window slot says nothing about raw TCP
    // Written back: the same bytes, except the empty reserved strings and the window slot.
    ASSERT_TRUE(SettingsFile::Write(dir.File("out.cfg"), app));
    QByteArray expected = CustomSettingsFile();
    // The three reserved strings take 15 bytes in the custom file but are written back empty, as
    // one zero length byte each. Everything behind them moves forward by 12 bytes.
    expected.replace(0, 15, QByteArray(3, '\0'));
    const int slot = 3 + 5 + 6 + 9 + 8 * 4 + 28;
    // The token is stored low byte first: a token of 0x1234 gives 0x34, 0x12 and then zeros.
    for (int i = 0; i < 8; ++i)
        expected[slot + i] = char((app.NotifyToken() >> (8 * i)) & 0xFF);
    EXPECT_EQ(ReadFile(dir.File("out.cfg")).toHex(), expected.toHex());
    // The delay of 120 read above would otherwise stay in force for later tests in this process,
    // and the default file is expected to hold 250.
    SetPollDelay(250);
}

// The raw TCP choice of the last connection rides in the window slot of the
// stored ConnectInfo; nothing else in the file changes.
TEST(SettingsFile, RawTcpChoiceIsKeptInTheWindowSlot)
{
    CAppCore app;
    app.quickSettings.isTcp = 0;
    app.quickSettings.isTelnet = 1;
    app.quickSettings.isRaw = 1;
    TempDirGuard dir;
    ASSERT_TRUE(SettingsFile::Write(dir.File("kv64-8.cfg"), app));
    QByteArray expected = DefaultSettingsFile(ConnectionSettings::kRawMark, 250);
    // The sum is 23, where the 4-byte flags begin. isTelnet is the third, at 31, and isTcp the
    // fourth, at 35. Setting the lowest byte is enough for a value of 0 or 1.
    const int flags = 3 + 5 + 14 + 1; // reserved strings, "6.00", "My Connection", empty address
    expected[flags + 4 * 2] = 1;      // isTelnet
    expected[flags + 4 * 3] = 0;      // isTcp
    EXPECT_EQ(ReadFile(dir.File("kv64-8.cfg")).toHex(), expected.toHex());

    // A second core has never seen the raw choice, so it must come from the file.
    CAppCore back;
    ASSERT_EQ(SettingsFile::Read(dir.File("kv64-8.cfg"), back), SettingsFile::ReadStatus::Loaded);
    EXPECT_EQ(back.quickSettings.isRaw, 1);
    EXPECT_EQ(back.quickSettings.isTelnet, 1);
    EXPECT_EQ(back.quickSettings.connectInfo.window, back.NotifyToken());
    // A TelNet link without it is written as always.
    back.quickSettings.isRaw = 0;
    ASSERT_TRUE(SettingsFile::Write(dir.File("plain.cfg"), back));
    expected = DefaultSettingsFile(back.NotifyToken(), 250);
    expected[flags + 4 * 2] = 1;
    expected[flags + 4 * 3] = 0;
    EXPECT_EQ(ReadFile(dir.File("plain.cfg")).toHex(), expected.toHex());
}

TEST(SettingsFile, OtherVersionShortAndMissingFiles)
{
    TempDirGuard dir;
    {
        CAppCore app;
        QByteArray old = CustomSettingsFile();
        // 15 bytes of reserved strings and one length byte come before the version text, so it
        // starts at offset 16.
        old.replace(16, 4, "5.00");
        ASSERT_TRUE(WriteFile(dir.File("old.cfg"), old));
        EXPECT_EQ(SettingsFile::Read(dir.File("old.cfg"), app), SettingsFile::ReadStatus::OtherVersion);
        EXPECT_EQ(app.quickSettings.name, "My Connection");
        EXPECT_EQ(app.displayDefaults.displayFormat, 2);
        EXPECT_EQ(SettingsFile::Read(dir.File("none.cfg"), app), SettingsFile::ReadStatus::Missing);
        EXPECT_EQ(app.quickSettings.name, "My Connection");
    }
    // A file cut anywhere: damaged; what was read before its end stays read.
    const QByteArray whole = CustomSettingsFile();
    // Tries each length from 0 to one byte short of the whole. A new core for each cut keeps
    // fields read from a longer or shorter file out of the result.
    for (int cut = 0; cut < whole.size(); ++cut) {
        CAppCore app;
        ASSERT_TRUE(WriteFile(dir.File("cut.cfg"), whole.left(cut)));
        ASSERT_EQ(SettingsFile::Read(dir.File("cut.cfg"), app), SettingsFile::ReadStatus::Damaged) << cut;
        // The name ends at byte 26. A cut at 25 loses its last character and leaves the default
        // name in place, while a cut at 26 gives "COMM4".
        const bool nameRead = cut >= 20 + 6; // reserved strings and version, then "COMM4"
        EXPECT_EQ(app.quickSettings.name, nameRead ? "COMM4" : "My Connection") << cut;
        // Holds even when a single byte is missing, so an incomplete key file name never replaces
        // the default.
        EXPECT_EQ(app.quickSettings.keyFile, "client.key");
    }
    // The longer cuts may already have changed the shared poll delay.
    SetPollDelay(250);
}

TEST(SettingsFile, FailedWriteKeepsTheOldFile)
{
    CAppCore app;
    TempDirGuard dir;
    QDir(dir.path).mkdir("kv64-8.cfg");
    EXPECT_FALSE(SettingsFile::Write(dir.File("kv64-8.cfg"), app));
    EXPECT_TRUE(QFileInfo(dir.File("kv64-8.cfg")).isDir());
}

TEST(SettingsFile, DefaultPathIsUnderXdgConfigHome)
{
    TempDirGuard dir;
    qputenv("XDG_CONFIG_HOME", dir.path.toLocal8Bit());
    EXPECT_EQ(SettingsFile::DefaultPath(), dir.File("Orvanti/kv64-8.cfg"));
    // Only the temporary folder existed before, so asking for the path also creates the folder the
    // file goes into.
    EXPECT_TRUE(QFileInfo(dir.File("Orvanti")).isDir());
}

// The settings file is written at every exit: a full disk must not reset it.
TEST(SettingsFile, FullDiskKeepsTheOldFile)
{
    TempDirGuard dir;
    const QString path = dir.File("kv64-8.cfg");
    ASSERT_TRUE(WriteFile(path, CustomSettingsFile()));
    CAppCore app;
    // Makes the new content differ from the file on disk, so an overwrite could not pass
    // unnoticed.
    app.quickSettings.name = "changed";
    const std::string child = InChildWithFileLimit(64, [&] {
        QString detail;
        const bool ok = SettingsFile::Write(path, app, &detail);
        return std::string(ok ? "saved|" : "failed|") + detail.toStdString();
    });
    EXPECT_EQ(child, "failed|" + path.toStdString() + ": write failed: File too large");
    EXPECT_EQ(ReadFile(path), CustomSettingsFile());
    // The listing includes hidden files, so no partly written temporary file may remain beside the
    // old one.
    EXPECT_EQ(QDir(dir.path).entryList(QDir::Files | QDir::Hidden), QStringList{"kv64-8.cfg"});
}

} // namespace
