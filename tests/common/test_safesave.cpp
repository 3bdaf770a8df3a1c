// The one checked way files are replaced: a new file beside the target, every
// write, the sync and the close checked, then one rename; on any failure the
// old file stays, nothing is left behind and the reason names the path.
#include "common/Archive.h"
#include "common/FileSizeLimit.h"
#include "common/SafeSave.h"

#include "peers/PeerFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

struct Folder
{
    kvpeers::TempDir dir;
    QString path = QString::fromStdString(dir.path().string());
    QString File(const QString& name) const { return path + QLatin1Char('/') + name; }
    QStringList Entries() const { return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System); }
};

bool Put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray Get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

SafeSave::Writer Text(const QByteArray& bytes)
{
    return [bytes](QIODevice& device) { device.write(bytes); };
}

TEST(SafeSave, ReplacesTheFileKeepingItsPermissions)
{
    Folder folder;
    const QString path = folder.File("a.kv64");
    ASSERT_TRUE(Put(path, "old contents"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QString failure = "untouched";
    ASSERT_TRUE(SafeSave::Write(path, Text("new"), &failure));
    EXPECT_EQ(failure, "untouched");
    EXPECT_EQ(Get(path), "new");
    const QFile::Permissions notUser(0x7077); // owner, group and others; not "the current user"
    EXPECT_EQ(QFileInfo(path).permissions() & notUser, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    EXPECT_EQ(folder.Entries(), QStringList{"a.kv64"});
    // A new file, through an archive.
    ASSERT_TRUE(SafeSave::WriteArchive(folder.File("b"), [](Archive& ar) { ar.writeString("1.13"); }));
    EXPECT_EQ(Get(folder.File("b")), QByteArray("\x04"
                                                "1.13"));
}

TEST(SafeSave, ThroughALinkTheLinkedFileIsReplaced)
{
    Folder folder;
    ASSERT_TRUE(Put(folder.File("real"), "old"));
    ASSERT_TRUE(QFile::link(folder.File("real"), folder.File("link")));
    ASSERT_TRUE(SafeSave::Write(folder.File("link"), Text("new")));
    EXPECT_TRUE(QFileInfo(folder.File("link")).isSymLink());
    EXPECT_EQ(Get(folder.File("real")), "new");
}

// Each way a save can fail: the old file as it was, no temporary file left,
// and the path with the reason.
TEST(SafeSave, FailuresKeepTheOldFileAndSayWhy)
{
    Folder folder;
    const QString path = folder.File("keep.tst");
    ASSERT_TRUE(Put(path, QByteArray(300, 'k')));
    QDir(folder.path).mkdir("sub");
    struct Case
    {
        const char* name;
        QString target;
        SafeSave::Writer writer;
        std::string reason;
    };
    const Case cases[] = {
        {"writer gives up", path, [](QIODevice&) { throw ArchiveError("string too long to store"); },
         "string too long to store"},
        {"target is a folder", folder.File("sub"), Text("x"), "Is a directory"},
        {"folder missing", folder.File("gone/x.tst"), Text("x"), "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString failure;
        EXPECT_FALSE(SafeSave::Write(c.target, c.writer, &failure));
        EXPECT_EQ(failure.toStdString(), c.target.toStdString() + ": " + c.reason);
        EXPECT_EQ(Get(path), QByteArray(300, 'k'));
        EXPECT_EQ(folder.Entries(), QStringList{"keep.tst"});
    }
    // Any other exception also leaves nothing behind, and passes on.
    EXPECT_THROW(SafeSave::Write(path, [](QIODevice&) { throw std::runtime_error("boom"); }), std::runtime_error);
    EXPECT_EQ(folder.Entries(), QStringList{"keep.tst"});
}

// A disk that fills up: through an archive (whose writes throw) and through a
// writer that ignores what its writes return (caught by the device's error).
TEST(SafeSave, FullDiskKeepsTheOldFile)
{
    Folder folder;
    const QString path = folder.File("keep.kv64");
    ASSERT_TRUE(Put(path, QByteArray(300, 'k')));
    const QByteArray big(4000, 'n');
    const auto attempt = [&](const SafeSave::Writer& writer) {
        return kvtest::InChildWithFileLimit(100, [&] {
            QString failure;
            const bool ok = SafeSave::Write(path, writer, &failure);
            return std::string(ok ? "saved|" : "failed|") + failure.toStdString();
        });
    };
    EXPECT_EQ(attempt([&](QIODevice& d) {
                  Archive ar(&d, Archive::Mode::Store);
                  ar.writeRaw(big.constData(), big.size());
                  ar.flush();
              }),
              "failed|" + path.toStdString() + ": write failed: File too large");
    EXPECT_EQ(attempt([&](QIODevice& d) {
                  for (int i = 0; i < 40; ++i)
                      d.write(big.constData(), 100);
              }),
              "failed|" + path.toStdString() + ": File too large");
    // One write the disk takes only in part: the device reports the short
    // count, not an error, so the save itself must see it.
    EXPECT_EQ(attempt([&](QIODevice& d) { d.write(big); }).rfind("failed|" + path.toStdString() + ": ", 0), 0u);
    EXPECT_EQ(Get(path), QByteArray(300, 'k'));
    EXPECT_EQ(folder.Entries(), QStringList{"keep.kv64"});
}

} // namespace
