// Runs a command-line entry (the script runner, the device scan) in this
// process with its output and errors caught.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>

namespace kvtest {

struct Outcome
{
    int code = -1;
    std::string out;
    std::string err;
};

inline std::string ReadAll(std::FILE* f)
{
    std::rewind(f);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    std::fclose(f);
    return text;
}

// main: an entry of the form int(const QStringList&, FILE* out, FILE* err).
template <typename Main>
Outcome RunCommandLine(Main main, const QStringList& args)
{
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Outcome o;
    o.code = main(QStringList{QStringLiteral("kestrov64")} + args, out, err);
    o.out = ReadAll(out);
    o.err = ReadAll(err);
    return o;
}

} // namespace kvtest
