#include "common/SafeSave.h"

#include "common/Archive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The new file: removed again unless it took the target's name.
class TempFile
{
public:
    ~TempFile()
    {
        if (fd >= 0)
            ::close(fd);
        if (!name.isEmpty())
            ::unlink(name.constData());
    }
    // Closes the descriptor; the system's error number, 0 when it closed cleanly.
    int Close()
    {
        const int result = ::close(fd);
        fd = -1;
        return result == 0 ? 0 : errno;
    }
    void Keep() { name.clear(); }

    int fd = -1;
    QByteArray name;
};

// A name beside target that no other file has; the descriptor is opened with
// the process's usual permissions for new files (the umask applies).
int CreateBeside(const QString& target, TempFile& temp)
{
    const QFileInfo info(target);
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".");
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name =
            QFile::encodeName(stem + QString::number(::getpid()) + QLatin1Char('-') + QString::number(++counter));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp.fd = fd;
            temp.name = name;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

// A file that remembers a write the disk took only in part: Qt hands the
// short count back to the writer and sets no error, and writers that ignore
// what write returns would otherwise replace a good file by a cut one.
class CheckedFile : public QFile
{
public:
    bool shortWrite = false;

protected:
    qint64 writeData(const char* data, qint64 len) override
    {
        const qint64 written = QFile::writeData(data, len);
        if (written != len)
            shortWrite = true;
        return written;
    }
};

} // namespace

bool SafeSave::Write(const QString& path, const Writer& writer, QString* failure)
{
    const auto fail = [&](const QString& reason) {
        if (failure)
            *failure = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    };
    // Through a link the file it names is replaced, and the link stays.
    QString target = path;
    const QFileInfo given(path);
    if (given.isSymLink() && !given.symLinkTarget().isEmpty())
        target = given.symLinkTarget();
    if (QFileInfo(target).isDir())
        return fail(SystemReason(EISDIR));

    TempFile temp;
    if (const int error = CreateBeside(target, temp))
        return fail(SystemReason(error));
    // A file that is replaced keeps its permissions.
    struct stat old
    {
    };
    const QByteArray targetName = QFile::encodeName(target);
    if (::stat(targetName.constData(), &old) == 0 && ::fchmod(temp.fd, old.st_mode & 07777) != 0)
        return fail(SystemReason(errno));

    {
        // Unbuffered, so that a failing write fails where it is made.
        CheckedFile file;
        if (!file.open(temp.fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
            return fail(file.errorString());
        try {
            writer(file);
        } catch (const ArchiveError& e) {
            return fail(QString::fromLocal8Bit(e.what()));
        }
        if (!file.flush() || file.error() != QFileDevice::NoError)
            return fail(file.errorString());
        if (file.shortWrite)
            return fail(QStringLiteral("write failed: the disk took only part of the data"));
    }
    if (::fsync(temp.fd) != 0)
        return fail(SystemReason(errno));
    if (const int error = temp.Close())
        return fail(SystemReason(error));
    if (::rename(temp.name.constData(), targetName.constData()) != 0)
        return fail(SystemReason(errno));
    temp.Keep();
    // The new name itself reaches the disk with the folder; a folder that
    // cannot be synced (some file systems refuse) does not undo the save.
    const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) {
        (void)::fsync(folder);
        ::close(folder);
    }
    return true;
}

bool SafeSave::WriteArchive(const QString& path, const ArchiveWriter& writer, QString* failure)
{
    return Write(
        path,
        [&writer](QIODevice& device) {
            Archive archive(&device, Archive::Mode::Store);
            writer(archive);
            archive.flush();
        },
        failure);
}
