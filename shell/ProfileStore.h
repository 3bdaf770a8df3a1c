#pragma once

#include "shell/FileChoice.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

// The per-user profile store of the program (QSettings "Orvanti/Kestrov64"),
// one object for every key the main frame keeps there: the serial port table
// and the modem line table handed to the library, the recent-file list, the
// folders the file dialogs start in, and the state of the bars. Tests give it
// an INI file of their own.
class ProfileStore
{
public:
    static constexpr int kRecentFiles = 4;

    // The program's own store.
    ProfileStore();
    // A store in an INI file (tests).
    explicit ProfileStore(const QString& iniPath);

    QSettings& Settings() { return settings_; }

    // "Ports/COM<n>" (n 1..32) to the library's port table; a COM number not
    // listed keeps the library's own choice (the n-th serial device found).
    void ApplyPortTable();
    // The array "Modems" (entries name and device) becomes the library's
    // whole line table: a line removed from the store is gone there too.
    void ApplyLineTable();

    // "Recent File List/File1..4", newest first: always four slots, an empty
    // one where the list has no file.
    QStringList RecentFiles();
    // path goes to the top; an older entry of it and the fifth are dropped.
    void AddRecentFile(const QString& path);

    // What a file dialog of type starts from, and the folder a chosen file
    // leaves for the next one.
    QString InitialPath(FileChoice::Type type, const QString& suggestion);
    void Remember(FileChoice::Type type, const QString& chosenPath);

    // The tool bars' saved state and whether the status bar is shown.
    QByteArray BarState();
    bool StatusBarShown();
    void SetBars(const QByteArray& state, bool statusBarShown);

private:
    QSettings settings_;
};
