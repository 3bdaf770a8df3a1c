#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>

// The script runner of the command line, for build pipelines:
//
//   kestrov64 --run-script FILE --connect URL [--loops N] [--delay MS] [--log FILE] [--junit FILE]
//
// It runs FILE through the same reader, framing, checking and runner as the
// "Test Script" dialog, over the same link, prints one line per step, writes
// the same failure log and optionally a JUnit report, and exits 0 when every
// step passed, 1 when a step failed (a script without an entry is one failed
// step) and 2 on a usage or connection error, a lost connection included.
// Needs a QCoreApplication and nothing of the GUI.
class ScriptCommandLine
{
public:
    struct Options
    {
        QString script;
        QString url;
        int64_t loops = 1; // passes; 0 runs until interrupted
        int64_t delay = 0; // ms between steps
        QString log;
        QString junit;
        bool help = false;
        QString error;
    };

    static constexpr int kPassed = 0;
    static constexpr int kFailed = 1;
    static constexpr int kUsage = 2;

    // Whether the arguments ask for a script run (they hold --run-script).
    static bool Wanted(const QStringList& arguments);
    static Options Parse(const QStringList& arguments);
    static QString HelpText();

    // Parses, runs and reports; returns the exit code.
    static int Main(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);
    static int Run(const Options& options, std::FILE* out, std::FILE* err);
};
