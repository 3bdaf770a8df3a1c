#pragma once

#include <QByteArray>
#include <QString>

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

    // Atomic: a temporary file replaces path only once it is fully written.
    static bool Save(const QString& path, const CKestrov64Doc& doc, QString* error);
    static void Write(Archive& archive, const CKestrov64Doc& doc);
};
