#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

#include <sys/types.h>

// A file that grows while the program runs (a text capture), written by a
// thread of its own: Append only copies the bytes into a buffer under a short
// lock, so a slow or stalled disk never holds up the caller (the poll path).
// The thread writes what has gathered at least once a second, at once when a
// lot has gathered, and everything on Close. Every write is checked: the
// first one that fails (a full disk) ends the writing, keeps what reached the
// file, and is reported once through the failure callback, from the writer's
// thread. A file deleted, moved or replaced under its name fails the same
// way before the next write (what went on would reach no file the user can
// find). A write that the disk takes only in part is cut back to the last
// whole record. A buffer that the disk cannot drain (kMaxPending) counts as such a
// failure too, rather than taking the memory.
class CaptureWriter
{
public:
    // Called once, on the writer's thread, with "<path>: <reason>".
    using FailureCallback = std::function<void(const QString& failure)>;

    static constexpr std::chrono::milliseconds kFlushInterval{1000};
    static constexpr std::size_t kFlushBytes = 256 * 1024;
    static constexpr std::size_t kMaxPending = 64 * 1024 * 1024;

    CaptureWriter() = default;
    ~CaptureWriter();
    CaptureWriter(const CaptureWriter&) = delete;
    CaptureWriter& operator=(const CaptureWriter&) = delete;

    // Creates path anew (an existing file is emptied; others may read and
    // write it meanwhile) and starts the thread. On failure *failure reads
    // "<path>: <reason>" and nothing was changed on disk.
    bool Open(const QString& path, FailureCallback onFailure, QString* failure = nullptr);
    bool IsOpen() const { return fd_ >= 0; }
    const QString& Path() const { return path_; }

    // False once the writing has failed (the bytes are dropped then).
    bool Append(const char* data, std::size_t length);
    bool Append(const QByteArray& bytes) { return Append(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

    // Writes what is pending, ends the thread and closes the file. Returns
    // false when a write or the close failed (*failure says which and why),
    // also when called again after that, until the next Open.
    bool Close(QString* failure = nullptr);

private:
    void Run();
    void Fail(int error);
    void EndOnWholeRecord(const QByteArray& batch, std::size_t written);

    QString path_;
    QByteArray encodedPath_;
    int fd_ = -1;
    // The file as created: a path that names another file (or none) means
    // the user deleted or moved it.
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::size_t fileSize_ = 0; // bytes of whole records in the file
    FailureCallback onFailure_;
    std::thread thread_;

    std::mutex mutex_;
    std::condition_variable wake_;
    QByteArray pending_;
    std::chrono::steady_clock::time_point firstPending_;
    bool closing_ = false;
    bool failed_ = false;
    QString failure_;
};
