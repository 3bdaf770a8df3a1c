/*
 * Works out the paths and filter a file dialog is given, and the name a chosen path is saved
 * under. The facts that differ between file types sit in one table read through Entry. Remember
 * and StartFolder meet in the profile store under the same FolderKey, so a folder chosen once is
 * offered the next time for that type only.
 */
#include "shell/FileChoice.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

struct TypeEntry
{
    const char* extension;
    const char* description;
    const char* key; // last folder, under kSection of the profile store
};

const QString kSection = QStringLiteral("File Dialogs");

// Every type other than Configuration gets the document entry, so a new type needs its own branch
// or it shares that extension and folder key.
const TypeEntry& Entry(FileChoice::Type type)
{
    static const TypeEntry document{".kv64", "Kestrov64 documents", "DocumentFolder"};
    static const TypeEntry configuration{".tst", "Configuration files", "ConfigurationFolder"};
    return type == FileChoice::Type::Configuration ? configuration : document;
}

// For example "File Dialogs/ConfigurationFolder"; QSettings takes the slash as the border between
// group and key.
QString FolderKey(FileChoice::Type type)
{
    return kSection + QLatin1Char('/') + QLatin1String(Entry(type).key);
}

} // namespace

QString FileChoice::Extension(Type type)
{
    return QLatin1String(Entry(type).extension);
}

QString FileChoice::Filter(Type type)
{
    const TypeEntry& e = Entry(type);
    return QStringLiteral("%1 (*%2);;All files (*)").arg(QLatin1String(e.description), QLatin1String(e.extension));
}

QString FileChoice::WithExtension(Type type, const QString& path)
{
    if (path.isEmpty())
        return path;
    // Only the last path part is tested, so a dot in a folder name does not count. A path ending
    // in a slash has no file name and is returned unchanged.
    const QString name = QFileInfo(path).fileName();
    // A typed dot (even a final one) says the name is complete.
    if (name.isEmpty() || name.contains(QLatin1Char('.')))
        return path;
    return path + Extension(type);
}

QString FileChoice::StartFolder(Type type, const QSettings& profile)
{
    const QString last = profile.value(FolderKey(type)).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

QString FileChoice::InitialPath(Type type, const QSettings& profile, const QString& suggestion)
{
    // An empty suggestion counts as relative and so falls through to the folder below.
    if (QFileInfo(suggestion).isAbsolute())
        return suggestion;
    const QString folder = StartFolder(type, profile);
    return suggestion.isEmpty() ? folder : QDir(folder).filePath(suggestion);
}

void FileChoice::Remember(Type type, QSettings& profile, const QString& chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    // A relative path is resolved against the current directory first, so the stored folder is
    // absolute.
    profile.setValue(FolderKey(type), QFileInfo(chosenPath).absolutePath());
}
