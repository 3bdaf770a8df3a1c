#include "scan/CaptureWriter.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString Reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0 or the system's error number; *written counts the bytes the file took.
int WriteAll(int fd, const char* data, std::size_t length, std::size_t* written)
{
    *written = 0;
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        data += n;
        length -= static_cast<std::size_t>(n);
        *written += static_cast<std::size_t>(n);
    }
    return 0;
}

// 0 while path still names the open file; else why what is written there
// would be lost to the user: the file was deleted, moved or replaced.
int StillThere(int fd, const QByteArray& path, dev_t device, ino_t inode)
{
    struct stat open
    {
    };
    if (::fstat(fd, &open) != 0)
        return errno;
    if (open.st_nlink == 0)
        return ENOENT;
    struct stat named
    {
    };
    if (::stat(path.constData(), &named) != 0)
        return errno == ENOENT || errno == ENOTDIR ? ENOENT : errno;
    if (named.st_dev != device || named.st_ino != inode)
        return ENOENT;
    return 0;
}
} // namespace

CaptureWriter::~CaptureWriter()
{
    Close();
}

bool CaptureWriter::Open(const QString& path, FailureCallback onFailure, QString* failure)
{
    Close();
    path_ = path;
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (failure)
            *failure = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), Reason(errno));
        return false;
    }
    struct stat created
    {
    };
    if (::fstat(fd, &created) != 0) {
        const int error = errno;
        ::close(fd);
        if (failure)
            *failure = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), Reason(error));
        return false;
    }
    fd_ = fd;
    encodedPath_ = QFile::encodeName(path);
    device_ = created.st_dev;
    inode_ = created.st_ino;
    fileSize_ = 0;
    onFailure_ = std::move(onFailure);
    pending_.clear();
    closing_ = false;
    failed_ = false;
    failure_.clear();
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool CaptureWriter::Append(const char* data, std::size_t length)
{
    std::unique_lock lock(mutex_);
    if (failed_ || fd_ < 0)
        return false;
    const bool wasEmpty = pending_.isEmpty();
    if (static_cast<std::size_t>(pending_.size()) + length > kMaxPending) {
        // The disk has not taken a byte for a long while: stop here, with the
        // file as it is, instead of growing without end.
        failed_ = true;
        // EAGAIN only supplies the message text; no system call has failed here.
        failure_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path_), Reason(EAGAIN));
        lock.unlock();
        wake_.notify_one();
        return false;
    }
    pending_.append(data, static_cast<qsizetype>(length));
    // Dates the oldest waiting byte; later appends leave it alone, or steady traffic would keep
    // pushing the flush back.
    if (wasEmpty)
        firstPending_ = std::chrono::steady_clock::now();
    const bool full = static_cast<std::size_t>(pending_.size()) >= kFlushBytes;
    lock.unlock();
    if (wasEmpty || full)
        wake_.notify_one();
    return true;
}

void CaptureWriter::Run()
{
    QByteArray batch;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return closing_ || failed_ || !pending_.isEmpty(); });
        if (!closing_ && !failed_) {
            // Let a second's worth gather: one write instead of one per reply.
            wake_.wait_until(lock, firstPending_ + kFlushInterval, [this] {
                return closing_ || failed_ || static_cast<std::size_t>(pending_.size()) >= kFlushBytes;
            });
        }
        if (failed_)
            break;
        batch.swap(pending_);
        const bool last = closing_;
        lock.unlock();
        int error = StillThere(fd_, encodedPath_, device_, inode_);
        if (error == 0) {
            std::size_t written = 0;
            error = WriteAll(fd_, batch.constData(), static_cast<std::size_t>(batch.size()), &written);
            if (error != 0)
                EndOnWholeRecord(batch, written);
            else
                fileSize_ += written;
        }
        batch.clear();
        lock.lock();
        if (error != 0) {
            failed_ = true;
            failure_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path_), Reason(error));
            break;
        }
        if (last && pending_.isEmpty())
            return;
    }
    // Failed: what reached the file stays; the rest is dropped.
    pending_.clear();
    const QString failure = failure_;
    const bool report = !closing_;
    lock.unlock();
    if (report && onFailure_)
        onFailure_(failure);
}

void CaptureWriter::EndOnWholeRecord(const QByteArray& batch, std::size_t written)
{
    // A disk that took part of a record keeps only the records it took whole.
    const qsizetype lastEnd = batch.left(static_cast<qsizetype>(written)).lastIndexOf('\n');
    fileSize_ += static_cast<std::size_t>(lastEnd + 1);
    if (written > static_cast<std::size_t>(lastEnd + 1))
        (void)::ftruncate(fd_, static_cast<off_t>(fileSize_));
}

bool CaptureWriter::Close(QString* failure)
{
    if (fd_ < 0) {
        // Closed after a failure already: it still failed.
        if (failed_ && failure)
            *failure = failure_;
        return !failed_;
    }
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable())
        thread_.join();
    bool ok = !failed_;
    QString why = failure_;
    if (::close(fd_) != 0 && ok) {
        ok = false;
        why = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path_), Reason(errno));
    }
    fd_ = -1;
    if (!ok && failure)
        *failure = why;
    return ok;
}
