#pragma once

#include "scripts/Framing.h"
#include "scripts/ScriptEntry.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <unordered_map>

// Reads a test script: a text file of comma-separated lines, one step
// ("entry") per line, read as a ring (after the last line reading starts
// again at the first). Line kinds: "//" comment; a line beginning with END
// (any case) ends one pass; a line whose last field begins with a backslash
// goes on in the next line (whose first field is dropped); anything else is an
// entry: description, node, function, the function's fields, control.
//
// The file is read once, when it is opened; every line is parsed and its
// frames built only the first time it is reached, and kept (a loop does not
// parse again; beyond 20000 kept reads the rest is parsed each time).
//
// Choices this reader makes:
//   - An empty line (blanks only) is skipped like a comment; a line with text
//     but no comma fails with "Missing Comma".
//   - A search that goes once round the whole file without meeting an entry
//     fails with "No Entry In Script".
//   - A line longer than 1023 characters fails with "Script Entry Overrun"
//     and is skipped: the next read starts after it.
//   - With first set, reaching the end of the file ends a pass as an end
//     line does, so a counted loop over a file without an end line ends.
class ScriptReader
{
public:
    static constexpr int kLineRoom = 1023;
    static constexpr int kFieldRoom = 100;
    static constexpr qint64 kFileLimit = 64 * 1024 * 1024;
    static constexpr std::size_t kCacheLimit = 20000; // parsed reads kept (about 2 KB each)

    enum class Outcome
    {
        Entry,     // an entry is ready (its result may still be ParseError: see below)
        EndOfPass, // with first: an end line, or the end of the file; position 0
        Failed     // reading or parsing failed: entry.result ParseError, errorText set
    };

    explicit ScriptReader(Framing framing = Framing()) : framing_(framing) {}

    // Reads the whole file. False with the reason in error when it cannot
    // be read.
    bool Open(const QString& path, QString* error = nullptr);
    // Works on text instead of a file.
    void SetText(const QByteArray& text);
    void SetFraming(Framing framing);
    const Framing& framing() const { return framing_; }

    // Back to the top of the file, as a new run starts.
    void Rewind();

    // Reads lines from the current position until it has an entry, parses
    // it and builds its frames into entry. With first false an end line is
    // stepped over (reading goes on at the top).
    Outcome ReadEntry(bool first, ScriptEntry& entry);

    // Lines read since the top of the file (comments and end lines too,
    // continuation lines not); 1 for a line read at position 0.
    int EntryNumber() const { return entryNumber_; }
    qint64 Position() const { return position_; }

    // Parses one (joined) entry line: the control field, then the fields in
    // order. Sets result ParseError and errorText on a failure. Frames are
    // not built.
    static void ParseLine(const QByteArray& line, ScriptEntry& entry);
    // The fields of text: split at commas, at most 100 characters each (the
    // 101st character is dropped as if it were the comma).
    static QList<QByteArray> SplitFields(const QByteArray& text);

private:
    struct Read
    {
        Outcome outcome;
        ScriptEntry entry;
        qint64 position;
        bool passEnded;
        bool restarted; // numbering started again at the top
        int lines;      // lines counted (after the restart, when restarted)
    };
    Read ReadFrom(bool first) const;
    // One line from position: its text (at most kLineRoom characters kept),
    // whether it was longer, the position after it (0 at the end of the file).
    bool ReadLine(qint64& position, QByteArray& line, bool& wrapped) const;

    Framing framing_;
    QByteArray text_;
    qint64 position_ = 0;
    bool passEnded_ = false; // position 0 was reached by the end of the file or an end line
    int entryNumber_ = 0;
    std::unordered_map<qint64, Read> cache_; // by position * 4 + first * 2 + passEnded
};
