#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>

class Archive;
class CKestrov64Doc;
class QIODevice;

// Scan document files, versions "1.04" to "1.13"; always written as "1.13".
// Reading is all or nothing: the document only changes after the whole file
// was read, so a short or damaged file leaves it as it was.
class DocumentFile
{
public:
    static constexpr int kNewestVersion = 10;
    static const QByteArray kNewestVersionText; // "1.13"

    // The framework's standard texts.
    static const QString kReadError; // file ends early or holds what we cannot read
    static const QString kOpenError; // file cannot be opened
    static const QString kSaveError; // file cannot be written

    // "1.04" -> 1 ... "1.13" -> 10; 0 for anything else.
    static int VersionNumber(const QByteArray& text);

    // Loads path into doc and gives the document the file's name as title.
    // An unknown version leaves the document at its settings and succeeds.
    static bool Load(const QString& path, CKestrov64Doc& doc, QString* error);
    static bool Read(QIODevice& device, CKestrov64Doc& doc, QString* error);

    // Atomic and checked (SafeSave): on failure *error gets kSaveError, *detail
    // the path and the system's reason, and the old file stays as it was.
    static bool Save(const QString& path, const CKestrov64Doc& doc, QString* error, QString* detail = nullptr);
    static void Write(Archive& archive, const CKestrov64Doc& doc);

    // The stored frame rectangle is left, top, right, bottom with right and
    // bottom one past the window. Values no window can have (no area, or
    // beyond what a window may measure) give an empty rectangle, which the
    // frame ignores like any too small one; nothing here can overflow.
    static QRect FrameFromStored(int32_t left, int32_t top, int32_t right, int32_t bottom);
    static std::array<int32_t, 4> StoredFromFrame(const QRect& frame);
    // True when a loaded rectangle is big enough to place a window by it
    // (at least 100 x 80, its lower right corner inside the area).
    static bool CanPlaceWindow(const QRect& frame);
};
