#pragma once

#include <QString>

class Archive;
class CAppCore;

// The main frame's own settings, kv64-8.cfg in $XDG_CONFIG_HOME/Orvanti:
// last connection, display defaults, auto-start choice, protocol options and
// poll delay. Read at start, written at exit, never asked about.
class SettingsFile
{
public:
    static const QByteArray kVersionText; // "6.00"
    static const QString kReadError;      // archive error report
    static const QString kWriteError;     // the settings could not be saved

    enum class ReadStatus
    {
        Missing, // no file, or not readable: defaults stay, silently
        Loaded,
        OtherVersion, // reading stopped at the version text
        Damaged       // ended early; the fields read before keep their new values
    };

    // $XDG_CONFIG_HOME (or ~/.config) + "/Orvanti/kv64-8.cfg"; creates the folder.
    static QString DefaultPath();

    static ReadStatus Read(const QString& path, CAppCore& app);
    static void ReadFields(Archive& archive, CAppCore& app, ReadStatus* status);
    // Atomic and checked (SafeSave); false when the file cannot be written:
    // the old one stays and *detail gets the path and the system's reason.
    static bool Write(const QString& path, const CAppCore& app, QString* detail = nullptr);
    static void WriteFields(Archive& archive, const CAppCore& app);
};
