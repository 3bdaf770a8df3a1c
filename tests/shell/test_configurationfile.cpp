// Configuration files (".tst"): layout, saving, and a headless restore that
// reopens documents and a modbus/TCP connection against the pymodbus slave.
#include "common/FileSizeLimit.h"
#include "common/StoredFileBytes.h"
#include "link/test_connect_support.h"

#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "shell/ConfigurationFile.h"

#include "common/Archive.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <memory>

using namespace kvtest;
using namespace kvpeers;

namespace {

using Bytes = StoredBytes;

// Keeps the second argument of each message signal, in order of arrival, so a test can compare the
// whole list. The connected lambda captures this, so the object must stay in place while messages
// can arrive.
struct Messages
{
    explicit Messages(CAppCore& app)
    {
        QObject::connect(&app, &CAppCore::message, [this](const QString&, const QString& t) { texts << t; });
    }
    QStringList texts;
};

// True only when the file opened and write took every byte, so an ASSERT on it guards the test's
// own input. QFile's destructor closes and flushes the file on return, which makes it complete for
// the next reader.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

TEST(ConfigurationFile, SaveWritesEntriesAndConnectionRecords)
{
    CAppCore app;
    ConnectionSettings s = TcpSettings("plc", 1502, 800);
    s.certFile = "c.crt";
    s.keyFile = "c.key";
    s.connectInfo.window = 7;
    // Both connections share one set of settings and differ only in name, so the two expected
    // records differ only there as well.
    app.AddConnection(-1, s); // never opened: only its record matters here
    s.name = "plc(1)";
    app.AddConnection(-1, s);
    TempDirGuard dir;
    // The second entry has an empty path: it is still counted and written as an empty string, not
    // dropped.
    const std::vector<ConfigurationFile::DocumentEntry> docs{{0, "/d/one.kv"}, {1, ""}};
    QString error;
    ASSERT_TRUE(ConfigurationFile::Save(dir.File("a.tst"), docs, app, &error));
    Bytes want;
    // The layout is a version string, a 16-bit document count, a 32-bit number and a path for each
    // document, then a 16-bit connection count with one record for each connection.
    want.str("6.00").u16(2).i32(0).str("/d/one.kv").i32(1).str("").u16(2);
    want.record("plc", 1502, 7).record("plc(1)", 1502, 7);
    QFile f(dir.File("a.tst"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toHex(), want.b.toHex());
    // A target that cannot be replaced fails with the creation error.
    QDir(dir.path).mkdir("b.tst");
    // A directory already holds the target's name, so the new file cannot take its place.
    EXPECT_FALSE(ConfigurationFile::Save(dir.File("b.tst"), docs, app, &error));
    EXPECT_EQ(error, "File Creation Error");
}

// The raw TCP choice of a TelNet connection is stored in the window slot of
// its ConnectInfo block, which readers replace: the record keeps its layout,
// links without it are written as always, and slots from older writers
// (a window token, a sign-extended window handle) never read as raw.
TEST(ConfigurationFile, RawTcpFlagRidesInTheWindowSlot)
{
    CAppCore app;
    ConnectionSettings s = TcpSettings("dev", 4001, 800);
    // A raw link is a TelNet link with one more flag: isTcp is 0 while isTelnet and isRaw are both
    // 1.
    s.isTcp = 0;
    s.isTelnet = 1;
    s.isRaw = 1;
    s.certFile = "c.crt";
    s.keyFile = "c.key";
    // An ordinary slot value: the raw record must replace it with the mark, while the second link,
    // with raw off, must still be written with 7.
    s.connectInfo.window = 7;
    app.AddConnection(-1, s);
    s.name = "tn";
    s.isRaw = 0;
    app.AddConnection(-1, s);
    TempDirGuard dir;
    QString error;
    ASSERT_TRUE(
        ConfigurationFile::Save(dir.File("r.tst"), std::vector<ConfigurationFile::DocumentEntry>{}, app, &error));
    Bytes want;
    want.str("6.00").u16(0).u16(2);
    want.record("dev", 4001, ConnectionSettings::kRawMark, 1).record("tn", 4001, 7, 1);
    QFile f(dir.File("r.tst"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toHex(), want.b.toHex());

    // One stored slot with its TelNet flag, and whether the record should then read as raw. The
    // second row shows that low bits beside the mark do not matter: kRawMark | 0x1234 is still
    // raw.
    struct Row
    {
        uint64_t window;
        int32_t telnet;
        int32_t raw;
    } rows[] = {{ConnectionSettings::kRawMark, 1, 1},
                {ConnectionSettings::kRawMark | 0x1234, 1, 1},
                {7, 1, 0},
                {0, 1, 0},
                {0xFFFFFFFF00401A2Cull, 1, 0},
                {0x00000000DEADBEEFull, 1, 0},
                {ConnectionSettings::kRawMark, 0, 0}}; // a raw mark on a modbus/TCP record means nothing
    for (const Row& r : rows) {
        // ReadRecord starts directly at a record, so the buffer holds no version string and no
        // counts.
        Bytes one;
        one.record("x", 4001, r.window, r.telnet);
        QBuffer buffer(&one.b);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        Archive ar(&buffer, Archive::Mode::Load);
        ConnectionSettings read;
        // Starting at 1 makes the rows that expect 0 meaningful: a reader that only ever set the
        // flag, and never cleared it, would fail them.
        read.isRaw = 1; // whatever came before
        read.ReadRecord(ar);
        EXPECT_EQ(read.IsRawTcp() ? 1 : 0, r.raw) << std::hex << r.window;
        EXPECT_EQ(read.isTelnet, r.telnet);
    }
}

// Saved, then restored: the raw link opens raw again and reads values made of
// 0xFF bytes from kvsim's raw device server (TelNet would double them).
TEST(ConfigurationFile, RawTcpLinkIsRestoredRaw)
{
    // The port is not fixed here; portOf asks the simulator for it when the settings are made.
    Kvsim sim({"--raw", "0", "--framing", "rtu", "--control", "0", "--quiet"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    // rfind with position 0 tests for a prefix: it gives 0 only when the reply begins with "ok".
    // The values 65535, 65280 and 255 are 0xFFFF, 0xFF00 and 0x00FF, which put an 0xFF byte in
    // both halves, the high half and the low half of a register.
    ASSERT_EQ(sim.control("set hr 1 65535 65280 255").rfind("ok", 0), 0u) << sim.log();
    CAppCore app;
    Messages messages(app);
    ConnectionSettings s = TcpSettings("dev", sim.portOf("raw"), 800);
    s.isTcp = 0;
    s.isTelnet = 1;
    s.isRaw = 1;
    app.AddConnection(-1, s);
    TempDirGuard dir;
    QString error;
    ASSERT_TRUE(
        ConfigurationFile::Save(dir.File("r.tst"), std::vector<ConfigurationFile::DocumentEntry>{}, app, &error));
    // Cleared after saving, so that the 1 expected below can only come from the restored record.
    app.quickSettings.isRaw = 0;

    CKestrov64Doc doc(app); // no connection: it gets the restored one
    // Function 3 reads holding registers; address 1 and quantity 3 cover exactly the registers set
    // in the simulator.
    doc.Poll().EditRequest().function = 3;
    doc.Poll().EditRequest().address = 1;
    doc.Poll().EditRequest().quantity = 3;
    std::vector<CKestrov64Doc*> opened;
    const auto status =
        ConfigurationFile::Restore(dir.File("r.tst"), app, ConfigurationFile::HeadlessOpener(app, opened));
    EXPECT_EQ(status, ConfigurationFile::RestoreStatus::Restored);
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join('|').toStdString();
    // The app still held "dev" from before the save, so a count of one shows that the restore
    // replaced it and did not add a second.
    ASSERT_EQ(app.connections.size(), 1u);
    EXPECT_EQ(app.connections.front()->settings.isRaw, 1);
    EXPECT_EQ(app.connections.front()->settings.isTelnet, 1);
    EXPECT_EQ(app.quickSettings.isRaw, 1);
    ASSERT_TRUE(PumpUntil([&] { return doc.ConnectionName() == "dev"; }));
    bool outstanding = false;
    // Only hint 1 clears the flag: h = 1 makes the right side false, while any other hint leaves
    // the flag as it was. The handler is connected before PollStep so that the update cannot be
    // missed.
    QObject::connect(&doc, &CKestrov64Doc::updateViews, [&](int h) { outstanding &= h != 1; });
    doc.PollStep(outstanding);
    ASSERT_TRUE(PumpUntil([&] { return !outstanding; }));
    EXPECT_EQ(doc.Poll().Request().result, 0);
    EXPECT_EQ(doc.Poll().Request().data[0], 0xFFFF);
    EXPECT_EQ(doc.Poll().Request().data[1], 0xFF00);
    EXPECT_EQ(doc.Poll().Request().data[2], 0x00FF);
    for (CKestrov64Doc* d : opened)
        delete d;
}

// One slave process serves the whole suite, while each test gets its own folder, app and list of
// opened documents.
class Restore : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { slave_ = new PymodbusSlave(PymodbusSlave::Kind::Tcp); }
    static void TearDownTestSuite() { delete slave_; }
    void SetUp() override { ASSERT_TRUE(slave_->ok()) << slave_->log(); }
    // Runs before the fixture's members are destroyed, so the opened documents are deleted while
    // the app they were made with still exists.
    void TearDown() override
    {
        for (CKestrov64Doc* d : opened)
            delete d;
    }

    // Two documents on disk: one bound to "plc", one without a connection name.
    QByteArray WriteConfiguration(uint16_t docCount = 2)
    {
        // Saves the two documents as a side effect and returns the configuration's bytes without
        // writing them. Only counts 2 and 3 match the entries that follow; with 3, the middle
        // entry names gone.kv, which is never created.
        CKestrov64Doc bound(app), idle(app);
        bound.Poll().SetConnectionName("plc");
        bound.Poll().EditRequest().function = 3;
        bound.Poll().EditRequest().quantity = 4;
        idle.Poll().SetScanRate(250);
        // EXPECT is used because gtest's ASSERT macros return without a value and so need a void
        // function.
        EXPECT_TRUE(DocumentFile::Save(dir.File("bound.kv"), bound, nullptr));
        EXPECT_TRUE(DocumentFile::Save(dir.File("idle.kv"), idle, nullptr));
        Bytes f;
        f.str("6.00").u16(docCount).i32(0).str(dir.File("bound.kv").toLocal8Bit()).i32(0);
        f.str(dir.File(docCount == 3 ? "gone.kv" : "idle.kv").toLocal8Bit());
        if (docCount == 3)
            f.i32(0).str(dir.File("idle.kv").toLocal8Bit());
        // The stored window value 0x1234 is arbitrary: after a restore the connection must carry
        // the app's own notify token instead.
        f.u16(1).record("plc", slave_->port(), 0x1234);
        return f.b;
    }

    static PymodbusSlave* slave_;
    TempDirGuard dir;
    CAppCore app;
    std::vector<CKestrov64Doc*> opened;
};
PymodbusSlave* Restore::slave_ = nullptr;

TEST_F(Restore, ReopensDocumentsThenConnectionsAndPollsAgain)
{
    Messages messages(app);
    // Port 1 differs from the slave's port, so the port check below tells the restored connection
    // from this one.
    ConnectionSettings old = TcpSettings("plc", 1, 500);
    app.AddConnection(-1, old); // a namesake that must go first
    ASSERT_TRUE(WriteFile(dir.File("c.tst"), WriteConfiguration(3)));
    const auto status =
        ConfigurationFile::Restore(dir.File("c.tst"), app, ConfigurationFile::HeadlessOpener(app, opened));
    EXPECT_EQ(status, ConfigurationFile::RestoreStatus::Restored);
    EXPECT_EQ(messages.texts, QStringList{"Failed to open document."}); // gone.kv; the next entry was read
    ASSERT_EQ(opened.size(), 2u);
    ASSERT_EQ(app.connections.size(), 1u);
    CConnect* c = app.connections.front().get();
    EXPECT_EQ(c->settings.name, "plc");
    EXPECT_EQ(c->settings.tcpPort, slave_->port());
    EXPECT_EQ(c->settings.connectInfo.window, app.NotifyToken());
    EXPECT_EQ(app.quickSettings.name, "plc");
    EXPECT_EQ(app.connectionText, "plc");
    // The bound document has its connection name as soon as Restore returns, with no event loop
    // run in between, unlike the idle one below.
    EXPECT_EQ(opened[0]->ConnectionName(), "plc");
    EXPECT_EQ(opened[0]->title, "bound.kv (plc)");
    EXPECT_EQ(opened[1]->Poll().ScanRate(), 250);
    // The idle document receives the connection once its link is up.
    ASSERT_TRUE(PumpUntil([&] { return opened[1]->ConnectionName() == "plc"; }));
    EXPECT_EQ(opened[1]->title, "idle.kv (plc)");
    bool outstanding = false;
    QObject::connect(opened[0], &CKestrov64Doc::updateViews, [&](int h) { outstanding &= h != 1; });
    opened[0]->PollStep(outstanding);
    ASSERT_TRUE(PumpUntil([&] { return !outstanding; }));
    EXPECT_EQ(opened[0]->Poll().Request().result, 0);
    // Index 3 is the last of the four registers that bound.kv asks for, so the quantity saved in
    // the document is put to use too.
    EXPECT_EQ(opened[0]->Poll().Request().data[3], wireHolding(3));
}

TEST_F(Restore, MissingOtherVersionAndShortFiles)
{
    Messages messages(app);
    EXPECT_EQ(ConfigurationFile::Restore(dir.File("none.tst"), app, ConfigurationFile::HeadlessOpener(app, opened)),
              ConfigurationFile::RestoreStatus::CannotOpen);
    EXPECT_EQ(messages.texts, QStringList{"File Open Error"});

    QByteArray file = WriteConfiguration();
    QByteArray other = file;
    // Offset 1 skips the length byte in front of the version string. The replacement is also four
    // characters long, so everything after it keeps its position.
    other.replace(1, 4, "5.00");
    ASSERT_TRUE(WriteFile(dir.File("o.tst"), other));
    EXPECT_EQ(ConfigurationFile::Restore(dir.File("o.tst"), app, ConfigurationFile::HeadlessOpener(app, opened)),
              ConfigurationFile::RestoreStatus::OtherVersion);
    // The version is checked before any entry is acted on, so a file of another version opens no
    // documents.
    EXPECT_TRUE(opened.empty());

    // Cut inside the connection record: the documents stay open, no connection, the error is shown.
    ASSERT_TRUE(WriteFile(dir.File("s.tst"), file.left(file.size() - 10)));
    // Drops the earlier "File Open Error", so the list compared below belongs to this restore
    // alone.
    messages.texts.clear();
    EXPECT_EQ(ConfigurationFile::Restore(dir.File("s.tst"), app, ConfigurationFile::HeadlessOpener(app, opened)),
              ConfigurationFile::RestoreStatus::Damaged);
    EXPECT_EQ(messages.texts, QStringList{"Unexpected file format."});
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(app.connections.empty());
    EXPECT_EQ(app.quickSettings.name, "plc"); // fields read before the end keep their values
}

TEST(ConfigurationFile, FullDiskKeepsTheOldFile)
{
    CAppCore app;
    TempDirGuard dir;
    const QString path = dir.File("a.tst");
    // A complete older configuration with one document and no connections, kept in memory to
    // compare with the file after the failed save.
    const QByteArray old = Bytes().str("6.00").u16(1).i32(0).str(QByteArray(100, 'p')).u16(0).b;
    ASSERT_TRUE(WriteFile(path, old));
    const std::vector<ConfigurationFile::DocumentEntry> docs{{0, QString(200, QLatin1Char('d'))}};
    // The limit applies in a child process, which leaves this one free to write files. The child's
    // variables are not visible here, so the outcome comes back as one string joined with bars.
    // The 200-character path alone exceeds the limit of 64, so the write must fail.
    const std::string child = InChildWithFileLimit(64, [&] {
        QString error, detail;
        const bool ok = ConfigurationFile::Save(path, docs, app, &error, &detail);
        return std::string(ok ? "saved|" : "failed|") + error.toStdString() + "|" + detail.toStdString();
    });
    EXPECT_EQ(child, "failed|File Creation Error|" + path.toStdString() + ": write failed: File too large");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    // Hidden files are listed too, so a temporary file left behind by the failed save would show
    // up.
    EXPECT_EQ(QDir(dir.path).entryList(QDir::Files | QDir::Hidden), QStringList{"a.tst"});
}

// Save Config creates its file first: when that fails, no document is saved.
TEST(ConfigurationFile, DocumentsAreSavedOnlyOnceTheFileIsCreated)
{
    CAppCore app;
    TempDirGuard dir;
    int saverCalls = 0;
    // Save also accepts a function that returns the entries; the counter shows whether and how
    // often it was called.
    const auto saveDocuments = [&] {
        ++saverCalls;
        return std::vector<ConfigurationFile::DocumentEntry>{{0, dir.File("one.kv64")}};
    };
    const QString nowhere = dir.File("no-such-folder/a.tst");
    QString error, detail;
    EXPECT_FALSE(ConfigurationFile::Save(nowhere, saveDocuments, app, &error, &detail));
    EXPECT_EQ(saverCalls, 0);
    EXPECT_EQ(error, "File Creation Error");
    EXPECT_EQ(detail, nowhere + ": No such file or directory");
    // The same call with a folder that exists: the count goes from 0 to 1, so the documents are
    // saved exactly once.
    ASSERT_TRUE(ConfigurationFile::Save(dir.File("a.tst"), saveDocuments, app, &error, &detail));
    EXPECT_EQ(saverCalls, 1);
    QFile f(dir.File("a.tst"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), Bytes().str("6.00").u16(1).i32(0).str(dir.File("one.kv64").toLocal8Bit()).u16(0).b);
}

} // namespace
