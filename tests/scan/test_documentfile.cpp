// Scan document files byte by byte: every version "1.04" to "1.13", short and
// damaged files, round trips and saves that cannot complete.
#include "common/ArchiveBytes.h"
#include "link/test_connect_support.h"

#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace kvtest;

namespace {

struct Bytes : kvtest::ArchiveBytesOf<Bytes>
{
    Bytes& font()
    {
        i32(-20).i32(0).i32(0).i32(0).i32(700);
        for (uint8_t x : {1, 0, 0, 0, 3, 2, 1, 0x31})
            u8(x);
        QByteArray face("Fixed");
        face.resize(32, '\0');
        b.append(face);
        return *this;
    }
};

const char* kVersionTexts[] = {"1.04", "1.05", "1.06", "1.07", "1.08", "1.09", "1.10", "1.11", "1.12", "1.13"};

// A file of version v as an older or current writer laid it out.
QByteArray FileOfVersion(int v, int32_t items = 0)
{
    Bytes f;
    f.str(kVersionTexts[v - 1]);
    if (v >= 10)
        f.str("line-a");
    if (v >= 5)
        f.i32(0).str("");
    if (v >= 3)
        f.i32(0).i32(1).i32(10).i32(20).i32(410).i32(320);
    f.i32(750).font().i32(0x00112233).i32(0x00C0C0C0).i32(0x000000FF).i32(1).i32(1).i32(7).i32(items);
    if (v >= 6)
        f.i32(0).str("cap.txt").i32(0).str("r1").str("r2").i32(600).i32(2);
    f.u8(17).u8(4).u16(300).u16(3);
    if (v >= 8)
        f.u16(0xAAAA).u16(0xBBBB).u16(0xCCCC);
    if (v >= 10) {
        f.str("line-a");
    }
    return f.b;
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
        EXPECT_EQ(doc.connectionName, v >= 10 ? "line-a" : "");
        EXPECT_EQ(doc.framePlacementLoaded, v >= 3);
        if (v >= 3) {
            EXPECT_EQ(doc.frameMaximized, 1);
            EXPECT_EQ(doc.frameRect, QRect(10, 20, 400, 300));
        }
        EXPECT_EQ(doc.scanRate, 750);
        EXPECT_EQ(doc.displayFont.lfHeight, -20);
        EXPECT_EQ(doc.displayFont.lfWeight, 700);
        EXPECT_EQ(doc.displayFont.FaceName(), "Fixed");
        EXPECT_EQ(doc.foregroundColor.value, 0x00112233u);
        EXPECT_EQ(doc.statusColor.value, 0xFFu);
        EXPECT_EQ(doc.showTraffic, 1);
        EXPECT_EQ(doc.hexAddresses, 1);
        EXPECT_EQ(doc.displayFormat, 7);
        EXPECT_EQ(doc.capturePath, v >= 6 ? "cap.txt" : "");
        EXPECT_EQ(doc.captureFrequency, v >= 6 ? 600 : 0);
        EXPECT_EQ(doc.captureMode, v >= 6 ? 2 : 0);
        EXPECT_EQ(doc.reservedText2, v >= 6 ? "r2" : "");
        const CModbusMsg& r = doc.scanRequest;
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
        EXPECT_EQ(doc.scanRate, 1000);
        EXPECT_EQ(doc.scanRequest.quantity, 100);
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
        doc.scanRate = 4321;
        QString error;
        ASSERT_FALSE(ReadBytes(file, doc, &error)) << file.toHex().toStdString();
        EXPECT_EQ(error, "Unexpected file format.");
        EXPECT_EQ(doc.scanRate, 4321);
        EXPECT_TRUE(doc.connectionName.isEmpty());
        EXPECT_EQ(doc.scanRequest.quantity, 100);
    }
}

TEST(DocumentFileWrite, SavesVersion113ByteForByteAndReloads)
{
    CAppCore app;
    CKestrov64Doc doc(app);
    ASSERT_TRUE(ReadBytes(FileOfVersion(10), doc, nullptr));
    doc.frameMaximized = 1;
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
    doc.scanRate = 99;
    const bool saved = DocumentFile::Save(old, doc, &error); // root may write anyway
    EXPECT_TRUE(saved || geteuid() != 0);
    QFile::setPermissions(dir.File("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CKestrov64Doc reread(app);
    ASSERT_TRUE(DocumentFile::Load(old, reread, &error));
    EXPECT_EQ(reread.scanRate, saved ? 99 : 1000);
    EXPECT_EQ(QDir(dir.File("ro")).entryList(QDir::Files | QDir::Hidden), QStringList{"old.kv"}); // no leftovers
    // Missing file.
    EXPECT_FALSE(DocumentFile::Load(dir.File("none"), reread, &error));
    EXPECT_EQ(error, "Failed to open document.");
}

} // namespace
