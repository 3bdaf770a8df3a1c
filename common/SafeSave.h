#pragma once

#include <QString>

#include <functional>

class Archive;
class QIODevice;

// The one way this program writes a file the user keeps: documents, the
// settings file, configuration files, and every file written in one go that
// comes later (register patterns, traffic export). Use it for those instead of
// QSaveFile or QFile: QSaveFile::commit() in Qt 6.4 renames even when its last
// write failed, which on a full disk replaces a good file by an empty one.
//
// The writer fills a new file in the target's folder. Every write, the sync to
// disk and the close are checked before the new file takes the target's name
// (one rename, so a reader sees the old file or the new one, never a mix). On
// any failure the new file is removed, the target keeps its old content and
// *failure (when given) reads "<path>: <the system's reason>", for the caller
// to show under its own message. An ArchiveError thrown by the writer is such
// a failure; any other exception also removes the new file and then passes on.
//
// Files that grow while the program runs (capture files, the script failure
// log) cannot be replaced in one step; their writers must still check every
// write and the flush the same way and say so when one fails.
class SafeSave
{
public:
    using Writer = std::function<void(QIODevice& device)>;
    using ArchiveWriter = std::function<void(Archive& archive)>;

    static bool Write(const QString& path, const Writer& writer, QString* failure = nullptr);
    // The same with an archive over the new file, flushed and checked at the end.
    static bool WriteArchive(const QString& path, const ArchiveWriter& writer, QString* failure = nullptr);
};
