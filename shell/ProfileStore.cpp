/*
 * Keeps the program's lasting settings in one QSettings object: port and modem tables, recent
 * files, dialog folders and bar layout. The two Apply methods push their tables into the tarquel
 * library, while the others read or write values for the caller. Groups and arrays opened on the
 * shared object must be closed again, or later keys would be looked up inside them.
 */
#include "shell/ProfileStore.h"

#include "tarquel/tarquel.h"

#include <QFile>

namespace {
const QString kBarSection = QStringLiteral("Controlbars30");
const QString kRecentSection = QStringLiteral("Recent File List");
const QString kPortSection = QStringLiteral("Ports");
constexpr int kComPorts = 32;

QString RecentKey(int n)
{
    return kRecentSection + QStringLiteral("/File%1").arg(n);
}
} // namespace

ProfileStore::ProfileStore() : settings_(QStringLiteral("Orvanti"), QStringLiteral("Kestrov64")) {}

// Works on the given INI file instead of the user's stored settings.
ProfileStore::ProfileStore(const QString& iniPath) : settings_(iniPath, QSettings::IniFormat) {}

void ProfileStore::ApplyPortTable()
{
    settings_.beginGroup(kPortSection);
    for (int com = 1; com <= kComPorts; ++com) {
        const QString device = settings_.value(QStringLiteral("COM%1").arg(com)).toString();
        // Ports without an entry are not passed on, so the library keeps what it has for them.
        if (!device.isEmpty())
            TqSetComPort(com, QFile::encodeName(device).constData());
    }
    settings_.endGroup();
}

void ProfileStore::ApplyLineTable()
{
    const int count = settings_.beginReadArray(QStringLiteral("Modems"));
    // Clearing first lets a repeated call replace the list instead of adding to it; with no
    // entries the list ends up empty.
    TqClearLineDevices();
    for (int i = 0; i < count; ++i) {
        settings_.setArrayIndex(i);
        const QByteArray name = settings_.value(QStringLiteral("name")).toString().toLatin1();
        const QByteArray device = QFile::encodeName(settings_.value(QStringLiteral("device")).toString());
        // An entry lacking its name or its device is skipped.
        if (!name.isEmpty() && !device.isEmpty())
            TqAddLineDevice(name.constData(), device.constData());
    }
    settings_.endArray();
}

QStringList ProfileStore::RecentFiles()
{
    QStringList files;
    // Unset slots come back as empty strings, so the list has kRecentFiles entries.
    for (int i = 1; i <= kRecentFiles; ++i)
        files << settings_.value(RecentKey(i)).toString();
    return files;
}

void ProfileStore::AddRecentFile(const QString& path)
{
    QStringList files = RecentFiles();
    // Removing the path first moves a known file to the top instead of listing it twice: A, B plus
    // B gives B, A.
    files.removeAll(path);
    files.removeAll(QString());
    files.prepend(path);
    // Every slot is rewritten: entries beyond the limit drop off and unused slots are blanked.
    // Keys count from 1, the list from 0.
    for (int i = 0; i < kRecentFiles; ++i)
        settings_.setValue(RecentKey(i + 1), i < files.size() ? files[i] : QString());
}

QString ProfileStore::InitialPath(FileChoice::Type type, const QString& suggestion)
{
    return FileChoice::InitialPath(type, settings_, suggestion);
}

void ProfileStore::Remember(FileChoice::Type type, const QString& chosenPath)
{
    FileChoice::Remember(type, settings_, chosenPath);
}

QByteArray ProfileStore::BarState()
{
    return settings_.value(kBarSection + QStringLiteral("/state")).toByteArray();
}

bool ProfileStore::StatusBarShown()
{
    // Shown by default when nothing has been stored yet.
    return settings_.value(kBarSection + QStringLiteral("/statusBar"), true).toBool();
}

void ProfileStore::SetBars(const QByteArray& state, bool statusBarShown)
{
    settings_.setValue(kBarSection + QStringLiteral("/state"), state);
    settings_.setValue(kBarSection + QStringLiteral("/statusBar"), statusBarShown);
}
