#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// The device scan of the command line, for scripts and build pipelines:
//
//   kestrov64 --scan URL [--slaves 1-247] [--probe read:40001|id|report|echo]
//             [--timeout MS] [--ranges] [--json]
//
// It asks each slave address one question over the link the URL names and
// prints one line (or JSON object) per slave that answered, normally or with
// an exception; --ranges also lists which ranges of each table answer for
// each of them. Exit 0 when at least one slave answered, 1 when none did, 2 on
// a usage or connection error. Needs a QCoreApplication and nothing of the GUI.
class ScanCommandLine
{
public:
    static constexpr int kFound = 0;
    static constexpr int kNone = 1;
    static constexpr int kUsage = 2;

    static bool Wanted(const QStringList& arguments);
    static QString HelpText();
    static int Main(const QStringList& arguments, std::FILE* out = stdout, std::FILE* err = stderr);
};
