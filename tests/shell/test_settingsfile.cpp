// kv64-8.cfg byte by byte: layout, version gate, short files, atomic writes.
#include "common/ArchiveBytes.h"
#include "link/test_connect_support.h"

#include "shell/SettingsFile.h"

#include <QDir>
#include <QFile>

using namespace kvtest;

namespace {

using Bytes = kvtest::ArchiveBytes;

// The settings a fresh main frame writes (window slot = token).
QByteArray DefaultSettingsFile(uint64_t token, int32_t pollDelay)
{
    Bytes f;
    f.str("").str("").str("").str("6.00").str("My Connection").str("");
    f.i32(1).i32(0).i32(0).i32(1).i32(0).i32(502).i32(1).i32(2000);
    f.i32(19200).u8(0).u8(0).u8(8).u8(0).i32(0).i32(0).i32(0).i32(0).u8(0).u8(0).u8(0).u8(0);
    f.u64(token).i32(0).i32(1025).u16(1).u16(0).i32(2000);
    f.i32(-13).i32(0).i32(0).i32(0).i32(400);
    for (uint8_t x : {0, 0, 0, 0, 1, 2, 1, 0x31})
        f.u8(x);
    QByteArray face("Courier");
    face.resize(32, '\0');
    f.b.append(face);
    f.i32(0).i32(0xC0C0C0).i32(0xFF).i32(0).i32(0).i32(2);
    f.i32(0).str("").i32(0).i32(pollDelay).i32(0).str("client.crt").str("client.key");
    return f.b;
}

// A settings file with every field away from its default.
QByteArray CustomSettingsFile()
{
    Bytes f;
    f.str("any").str("thing").str("here").str("6.00").str("COMM4").str("10.0.0.9");
    f.i32(4).i32(0).i32(1).i32(0).i32(1).i32(1502).i32(0).i32(900);
    f.i32(9600).u8(2).u8(2).u8(7).u8(0).i32(1).i32(1).i32(2).i32(1).u8(5).u8(6).u8(0).u8(0);
    f.u64(0xDEADBEEF).i32(0).i32(1025).u16(0).u16(0).i32(900);
    f.i32(-16).i32(0).i32(0).i32(0).i32(700);
    for (uint8_t x : {1, 0, 0, 0, 1, 2, 1, 0x31})
        f.u8(x);
    QByteArray face("Mono");
    face.resize(32, '\0');
    f.b.append(face);
    f.i32(0x102030).i32(0x405060).i32(0x708090).i32(1).i32(1).i32(9);
    f.i32(1).str("/tmp/auto.tst").i32(1).i32(120).i32(1).str("a.crt").str("a.key");
    return f.b;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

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
    EXPECT_EQ(GetPollDelay(), 120);
    EXPECT_EQ(q.isSecure, 1);
    EXPECT_EQ(q.keyFile, "a.key");
    // Written back: the same bytes, except the empty reserved strings and the window slot.
    ASSERT_TRUE(SettingsFile::Write(dir.File("out.cfg"), app));
    QByteArray expected = CustomSettingsFile();
    expected.replace(0, 15, QByteArray(3, '\0'));
    const int slot = 3 + 5 + 6 + 9 + 8 * 4 + 28;
    for (int i = 0; i < 8; ++i)
        expected[slot + i] = char((app.NotifyToken() >> (8 * i)) & 0xFF);
    EXPECT_EQ(ReadFile(dir.File("out.cfg")).toHex(), expected.toHex());
    SetPollDelay(250);
}

TEST(SettingsFile, OtherVersionShortAndMissingFiles)
{
    TempDirGuard dir;
    {
        CAppCore app;
        QByteArray old = CustomSettingsFile();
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
    for (int cut = 0; cut < whole.size(); ++cut) {
        CAppCore app;
        ASSERT_TRUE(WriteFile(dir.File("cut.cfg"), whole.left(cut)));
        ASSERT_EQ(SettingsFile::Read(dir.File("cut.cfg"), app), SettingsFile::ReadStatus::Damaged) << cut;
        const bool nameRead = cut >= 20 + 6; // reserved strings and version, then "COMM4"
        EXPECT_EQ(app.quickSettings.name, nameRead ? "COMM4" : "My Connection") << cut;
        EXPECT_EQ(app.quickSettings.keyFile, "client.key");
    }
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
    EXPECT_TRUE(QFileInfo(dir.File("Orvanti")).isDir());
}

} // namespace
