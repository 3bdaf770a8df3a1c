#pragma once

#include <QString>

class QSettings;

// What the file dialogs of the file commands start from and what they give
// back, apart from the dialogs themselves: the file type's filter (with an
// "All files (*)" entry), the folder a dialog opens in (the last folder used
// for that type, kept in the profile store, else the user's documents folder)
// and the extension a saved name gets when none was typed.
class FileChoice
{
public:
    enum class Type
    {
        Document,      // scan documents and custom forms
        Configuration, // Save Config, Restore Now, the auto-start file
    };

    // ".kv64" or ".tst".
    static QString Extension(Type type);
    // "Kestrov64 documents (*.kv64);;All files (*)" and the like.
    static QString Filter(Type type);

    // The name as saved: path with the type's extension when its file name
    // has none ("plant" -> "plant.tst", also in a folder "a.b/plant"); a name
    // with a dot anywhere ("plant.old", "plant.") is kept as typed, and an
    // empty path stays empty.
    static QString WithExtension(Type type, const QString& path);

    // The folder a dialog for type opens in: the last one used (while it
    // exists), else the documents folder, else the home folder.
    static QString StartFolder(Type type, const QSettings& profile);
    // Where a dialog starts: a suggested file name (may be empty, may be a
    // full path, which is kept) placed in StartFolder.
    static QString InitialPath(Type type, const QSettings& profile, const QString& suggestion);
    // Keeps the folder of a chosen file as the type's last folder.
    static void Remember(Type type, QSettings& profile, const QString& chosenPath);
};
