// Scan document files byte by byte: every version "1.04" to "1.13", short and
// damaged files, round trips and saves that cannot complete.
#include "common/FileSizeLimit.h"
#include "common/StoredFileBytes.h"
#include "link/test_connect_support.h"

#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "scan/ValueFormat.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QtEndian>

#include <climits>

#include <unistd.h>

using namespace kvtest;

namespace {

using Bytes = StoredBytes;
const auto& kVersionTexts = kDocumentVersionTexts;

QByteArray FileOfVersion(int v, int32_t items = 0)
{
    return DocumentOfVersion(v, items);
}

bool ReadBytes(const QByteArray& bytes, CKestrov64Doc& doc, QString* error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return DocumentFile::Read(buffer, doc, error);
}

TEST(DocumentFileRead, EveryVersionLoadsWhatItHolds)
{
    CAppCore app;
    for (int v = 1; v <= 10; ++v) {
        SCOPED_TRACE(kVersionTexts[v - 1]);
        CKestrov64Doc doc(app);
        std::vector<int> hints;
        QObject::connect(&doc, &CKestrov64Doc::updateViews, [&](int h) { hints.push_back(h); });
        QString error;
        ASSERT_TRUE(ReadBytes(FileOfVersion(v), doc, &error)) << error.toStdString();
        EXPECT_EQ(hints, (std::vector<int>{100, 105}));
        EXPECT_EQ(doc.ConnectionName(), v >= 10 ? "line-a" : "");
        EXPECT_EQ(doc.Placement().Loaded(), v >= 3);
        if (v >= 3) {
            EXPECT_EQ(doc.Placement().Maximized(), 1);
            EXPECT_EQ(doc.Placement().Rect(), QRect(10, 20, 400, 300));
        }
        EXPECT_EQ(doc.Poll().ScanRate(), 750);
        EXPECT_EQ(doc.Display().Font().lfHeight, -20);
        EXPECT_EQ(doc.Display().Font().lfWeight, 700);
        EXPECT_EQ(doc.Display().Font().FaceName(), "Fixed");
        EXPECT_EQ(doc.Display().Foreground().value, 0x00112233u);
        EXPECT_EQ(doc.Display().StatusColor().value, 0xFFu);
        EXPECT_EQ(doc.Display().ShowTraffic(), 1);
        EXPECT_EQ(doc.Display().HexAddresses(), 1);
        EXPECT_EQ(doc.Display().Format(), 7);
        EXPECT_EQ(doc.CaptureSetup().Path(), v >= 6 ? "cap.txt" : "");
        EXPECT_EQ(doc.CaptureSetup().Frequency(), v >= 6 ? 600 : 0);
        EXPECT_EQ(doc.CaptureSetup().Mode(), v >= 6 ? 2 : 0);
        EXPECT_EQ(doc.CaptureSetup().ReservedText2(), v >= 6 ? "r2" : "");
        const CModbusMsg& r = doc.Poll().Request();
        EXPECT_EQ(r.node, 17);
        EXPECT_EQ(r.function, 4);
        EXPECT_EQ(r.address, 300);
        EXPECT_EQ(r.quantity, 3);
        EXPECT_EQ(r.data[2], v >= 8 ? 0xCCCC : 0);
        EXPECT_EQ(r.connectionName, v >= 10 ? "line-a" : "");
        EXPECT_EQ(r.ownerId, doc.ownerId); // not in the file
        EXPECT_EQ(r.kind, 1);
    }
}

TEST(DocumentFileRead, UnknownVersionKeepsTheDefaultsWithoutError)
{
    CAppCore app;
    for (const char* text : {"1.03", "1.14", "1.1", "X.13", ""}) {
        CKestrov64Doc doc(app);
        QByteArray file = FileOfVersion(10);
        file.replace(0, 5, Bytes().str(text).b);
        QString error;
        EXPECT_TRUE(ReadBytes(file, doc, &error)) << text;
        EXPECT_EQ(doc.Poll().ScanRate(), 1000);
        EXPECT_EQ(doc.Poll().Request().quantity, 100);
        EXPECT_TRUE(error.isEmpty());
    }
}

TEST(DocumentFileRead, ShortDamagedAndFormFilesFailAndChangeNothing)
{
    CAppCore app;
    std::vector<QByteArray> bad;
    for (int v : {1, 5, 10}) {
        const QByteArray whole = FileOfVersion(v);
        for (int cut = 1; cut < whole.size(); ++cut)
            bad.push_back(whole.left(cut));
    }
    bad.push_back(FileOfVersion(10, 1));                       // a form's items: not read by this build
    bad.push_back(Bytes().str("1.13").u8(0xFF).u16(0xFFF0).b); // a string longer than the file
    bad.push_back(QByteArray("\x04"
                             "1.13",
                             5) +
                  QByteArray(40, '\xEE'));
    for (const QByteArray& file : bad) {
        CKestrov64Doc doc(app);
        doc.Poll().SetScanRate(4321);
        QString error;
        ASSERT_FALSE(ReadBytes(file, doc, &error)) << file.toHex().toStdString();
        EXPECT_EQ(error, "Unexpected file format.");
        EXPECT_EQ(doc.Poll().ScanRate(), 4321);
        EXPECT_TRUE(doc.ConnectionName().isEmpty());
        EXPECT_EQ(doc.Poll().Request().quantity, 100);
    }
}

QByteArray WriteBytes(const CKestrov64Doc& doc)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Archive ar(&buffer, Archive::Mode::Store);
    DocumentFile::Write(ar, doc);
    ar.flush();
    return buffer.data();
}

// Where a "1.13" file keeps its frame rectangle and its capture switch.
constexpr int kFrameRectAt = 5 + 7 + 4 + 1 + 4 + 4;
constexpr int kCaptureOnAt = kFrameRectAt + 16 + 4 + 60 + 6 * 4 + 4;

// Stored rectangles no window can have are ignored like too small ones, and
// no arithmetic on them may overflow (the sanitizer stops the test if it does).
TEST(DocumentFileRead, ExtremeFrameRectanglesAreIgnoredWithoutOverflow)
{
    struct Case
    {
        int32_t left, top, right, bottom;
        QRect loaded; // empty: ignored
    };
    const Case cases[] = {
        {10, 20, 410, 320, QRect(10, 20, 400, 300)},
        {-100, -100, 0, 0, QRect(-100, -100, 100, 100)}, // loaded; the window finds it too small
        {0, 0, INT32_MIN, INT32_MIN, QRect()},
        {INT32_MIN, 0, INT32_MAX, 100, QRect()}, // a width beyond INT_MAX
        {0, INT32_MIN, 100, INT32_MAX, QRect()},
        {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, QRect()},
        {INT32_MAX - 10, 0, INT32_MAX, 100, QRect()}, // further out than a window can be
        {0, 0, (1 << 24) + 5, 100, QRect()},          // wider than a window can be
        {5, 5, 5, 5, QRect()},                        // no area
        {5, 5, 4, 300, QRect()},                      // negative width
    };
    CAppCore app;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.top << "," << c.right << "," << c.bottom);
        QByteArray file = FileOfVersion(10);
        file.replace(kFrameRectAt, 16, Bytes().i32(c.left).i32(c.top).i32(c.right).i32(c.bottom).b);
        CKestrov64Doc doc(app);
        QString error;
        ASSERT_TRUE(ReadBytes(file, doc, &error)) << error.toStdString();
        EXPECT_TRUE(doc.Placement().Loaded());
        EXPECT_EQ(doc.Placement().Maximized(), 1); // the flags still count
        EXPECT_EQ(doc.Placement().Rect(), c.loaded);
        // Saved again: the loaded rectangle, or zeros that no window takes.
        const QByteArray stored = c.loaded.isNull() ? Bytes().i32(0).i32(0).i32(0).i32(0).b
                                                    : Bytes().i32(c.left).i32(c.top).i32(c.right).i32(c.bottom).b;
        EXPECT_EQ(WriteBytes(doc).mid(kFrameRectAt, 16).toHex(), stored.toHex());
    }
}

// Capture is on only while its file is open; loading reopens none, so a file
// saved while capturing loads with capture off and its choices kept.
TEST(DocumentFileRead, CaptureIsOffAfterLoadAndItsSettingsStay)
{
    CAppCore app;
    QByteArray file = FileOfVersion(10);
    ASSERT_EQ(file.mid(kCaptureOnAt, 5).toHex(), "0000000007"); // captureOn 0, then "cap.txt"
    file.replace(kCaptureOnAt, 4, Bytes().i32(1).b);
    CKestrov64Doc doc(app);
    ASSERT_TRUE(ReadBytes(file, doc, nullptr));
    EXPECT_EQ(doc.CaptureSetup().On(), 0);
    EXPECT_EQ(doc.CaptureSetup().Path(), "cap.txt");
    EXPECT_EQ(doc.CaptureSetup().Frequency(), 600);
    EXPECT_EQ(doc.CaptureSetup().Mode(), 2);
    EXPECT_EQ(WriteBytes(doc).toHex(), FileOfVersion(10).toHex());
}

// A file saved capturing asks for its capture back (the window asks the user);
// any other value of the switch does not, and no file is touched by loading.
TEST(DocumentFileRead, CaptureOnInTheFileAsksForARestart)
{
    CAppCore app;
    TempDirGuard dir;
    const QString capture = dir.File("cap.txt");
    for (const int32_t stored : {0, 1, 2, -1}) {
        SCOPED_TRACE(stored);
        QByteArray file = FileOfVersion(10);
        file.replace(kCaptureOnAt, 4, Bytes().i32(stored).b);
        CKestrov64Doc doc(app);
        ASSERT_TRUE(ReadBytes(file, doc, nullptr));
        EXPECT_EQ(doc.CaptureSetup().On(), 0);
        EXPECT_EQ(doc.CaptureSetup().RestartWanted(), stored == 1);
    }
    // Versions without the capture block never ask.
    CKestrov64Doc old(app);
    ASSERT_TRUE(ReadBytes(FileOfVersion(5), old, nullptr));
    EXPECT_FALSE(old.CaptureSetup().RestartWanted());
    EXPECT_FALSE(QFile::exists(capture));
}

TEST(DocumentFileWrite, SavesVersion113ByteForByteAndReloads)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    ASSERT_TRUE(ReadBytes(FileOfVersion(10), doc, nullptr));
    doc.Placement().SetMaximized(1);
    TempDirGuard dir;
    const QString path = dir.File("doc.kv");
    QString error;
    ASSERT_TRUE(DocumentFile::Save(path, doc, &error)) << error.toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toHex(), FileOfVersion(10).toHex());
    CKestrov64Doc again(app);
    ASSERT_TRUE(DocumentFile::Load(path, again, &error));
    EXPECT_EQ(again.title, "doc.kv (line-a)");
    EXPECT_TRUE(DocumentFile::Save(path, again, &error));
    f.seek(0);
    QFile g(path);
    ASSERT_TRUE(g.open(QIODevice::ReadOnly));
    EXPECT_EQ(g.readAll(), FileOfVersion(10));
}

// The display format is the one int32 of the file that changes with it: the
// twelve old codes write what they always wrote, a new code is written only
// when chosen, and every code loads back as it was saved.
TEST(DocumentFileWrite, EveryDisplayFormatCodeSavesInItsFieldAndLoadsBack)
{
    CAppCore app;
    TempDirGuard dir;
    const auto saved = [&](int format) {
        CKestrov64Doc doc(app);
        EXPECT_TRUE(ReadBytes(FileOfVersion(10), doc, nullptr));
        doc.Display().SetFormat(format);
        const QString path = dir.File(QStringLiteral("f%1.kv").arg(format));
        QString error;
        EXPECT_TRUE(DocumentFile::Save(path, doc, &error)) << error.toStdString();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        CKestrov64Doc again(app);
        EXPECT_TRUE(DocumentFile::Load(path, again, &error)) << error.toStdString();
        EXPECT_EQ(again.Display().Format(), format);
        return f.readAll();
    };
    // Where the field lies: the only bytes in which two codes' files differ.
    const QByteArray zero = saved(0);
    const QByteArray one = saved(1);
    ASSERT_EQ(zero.size(), one.size());
    qsizetype at = -1;
    for (qsizetype k = 0; k < zero.size(); ++k)
        if (zero[k] != one[k]) {
            ASSERT_EQ(at, -1) << "a second difference at " << k;
            at = k;
        }
    ASSERT_GE(at, 0);
    const int32_t original = qFromLittleEndian<int32_t>(FileOfVersion(10).constData() + at);
    for (int format = 0; format < DisplayFormat::AllCount; ++format) {
        const QByteArray bytes = saved(format);
        QByteArray expected = FileOfVersion(10);
        qToLittleEndian<int32_t>(format, expected.data() + at);
        EXPECT_EQ(bytes, expected) << "format " << format;
        if (format == original)
            EXPECT_EQ(bytes, FileOfVersion(10)) << "byte for byte as before";
    }
}

// A window that lost its link is stored with that link's name, and a file
// that names none but whose request polled through one is bound to that one:
// only a connection of that name takes the window.
TEST(DocumentFileWrite, AWindowThatLostItsLinkKeepsItsName)
{
    CAppCore app;
    const struct
    {
        const char* name;
        QByteArray connection, lost, requestConnection;
        QByteArray storedConnection, lostAfterRead;
    } cases[] = {
        {"lost link", "", "plc", "plc", "plc", ""},
        {"file of an earlier build", "", "", "plc", "", "plc"},
        {"never connected", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CKestrov64Doc doc(app);
        doc.Poll().SetConnectionName(c.connection);
        doc.Poll().SetLostConnectionName(c.lost);
        doc.Poll().EditRequest().connectionName = c.requestConnection;
        CKestrov64Doc back(app);
        QString error;
        ASSERT_TRUE(ReadBytes(WriteBytes(doc), back, &error)) << error.toStdString();
        EXPECT_EQ(back.ConnectionName(), c.storedConnection);
        EXPECT_EQ(back.Poll().LostConnectionName(), c.lostAfterRead);
        back.ConnectionOpened("other");
        EXPECT_EQ(back.ConnectionName(),
                  c.storedConnection.isEmpty() && c.lostAfterRead.isEmpty() ? "other" : c.storedConnection);
        if (!c.lostAfterRead.isEmpty()) {
            back.ConnectionOpened("plc");
            EXPECT_EQ(back.ConnectionName(), "plc");
            EXPECT_TRUE(back.Poll().LostConnectionName().isEmpty());
        }
    }
}

TEST(DocumentFileWrite, NewDocumentWritesNoItemsAndNoCapture)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        Archive ar(&buffer, Archive::Mode::Store);
        DocumentFile::Write(ar, doc);
        ar.flush();
    }
    const QByteArray bytes = buffer.data();
    ASSERT_TRUE(bytes.startsWith(QByteArray("\x04"
                                            "1.13\x00",
                                            6)));
    // item count, captureOn 0 and an empty capture path after the colours and flags
    const int afterFlags = 6 + 4 + 1 + 24 + 4 + 60 + 6 * 4;
    EXPECT_EQ(bytes.mid(afterFlags, 9).toHex(), "000000000000000000");
}

TEST(DocumentFileWrite, FailedSaveKeepsTheOldFile)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    TempDirGuard dir;
    QString error;
    // The target is a directory.
    QDir(dir.path).mkdir("sub");
    EXPECT_FALSE(DocumentFile::Save(dir.File("sub"), doc, &error));
    EXPECT_EQ(error, "Failed to save document.");
    EXPECT_TRUE(QFileInfo(dir.File("sub")).isDir());
    // A folder we may not write into.
    const QString old = dir.File("ro/old.kv");
    QDir(dir.path).mkdir("ro");
    ASSERT_TRUE(DocumentFile::Save(old, doc, &error));
    QFile::setPermissions(dir.File("ro"), QFile::ReadOwner | QFile::ExeOwner);
    doc.Poll().SetScanRate(99);
    const bool saved = DocumentFile::Save(old, doc, &error); // root may write anyway
    EXPECT_TRUE(saved || geteuid() != 0);
    QFile::setPermissions(dir.File("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CKestrov64Doc reread(app);
    ASSERT_TRUE(DocumentFile::Load(old, reread, &error));
    EXPECT_EQ(reread.Poll().ScanRate(), saved ? 99 : 1000);
    EXPECT_EQ(QDir(dir.File("ro")).entryList(QDir::Files | QDir::Hidden), QStringList{"old.kv"}); // no leftovers
    // Missing file.
    EXPECT_FALSE(DocumentFile::Load(dir.File("none"), reread, &error));
    EXPECT_EQ(error, "Failed to open document.");
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A disk that fills up while the document is written: the save says so, with
// the path and the system's reason, and the old file stays as it was.
TEST(DocumentFileWrite, FullDiskKeepsTheOldFileAndSaysWhy)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    TempDirGuard dir;
    const QString path = dir.File("old.kv");
    ASSERT_TRUE(DocumentFile::Save(path, doc, nullptr));
    const QByteArray before = ReadFile(path);
    ASSERT_GT(before.size(), 64);
    doc.Poll().SetScanRate(99);
    const std::string child = InChildWithFileLimit(64, [&] {
        QString error, detail;
        const bool ok = DocumentFile::Save(path, doc, &error, &detail);
        return std::string(ok ? "saved|" : "failed|") + error.toStdString() + "|" + detail.toStdString();
    });
    EXPECT_EQ(child, "failed|Failed to save document.|" + path.toStdString() + ": write failed: File too large");
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(QDir(dir.path).entryList(QDir::Files | QDir::Hidden), QStringList{"old.kv"});
}

} // namespace
