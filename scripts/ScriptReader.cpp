/*
 * Walks a script held in memory as a ring of lines and turns each entry line into a ScriptEntry
 * with its frames built. ReadEntry looks up the current position in a cache and calls ReadFrom on
 * a miss; ReadFrom joins continued lines, skips comments and blanks, and hands the rest to
 * ParseLine and ScriptMessage::Build. The position, the end-of-pass flag and the entry number
 * change only in ReadEntry and Rewind. New text or new framing empties the cache, since cached
 * entries depend on both.
 */
#include "scripts/ScriptReader.h"

#include "scripts/ScriptMessage.h"

#include <QFile>

namespace {

// Only the first three letters count, so any line starting with "end" in either case ends the
// pass; a leading blank prevents that.
bool IsEndLine(const QByteArray& line)
{
    return line.size() >= 3 && (line[0] == 'E' || line[0] == 'e') && (line[1] == 'N' || line[1] == 'n') &&
           (line[2] == 'D' || line[2] == 'd');
}

bool IsBlank(const QByteArray& line)
{
    for (const char c : line)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

ScriptControl Decode(const QByteArray& field, int32_t* tolerance)
{
    *tolerance = 0;
    // The first character alone decides, and a blank or empty field means Compare. "%10" compares
    // within 10 percent; "%" without digits gives tolerance 0, which Check treats as an exact
    // comparison.
    switch (field.isEmpty() ? '\0' : field[0]) {
    case 'R':
    case 'r': return ScriptControl::NoResponse;
    case 'C':
    case 'c': return ScriptControl::BadChecksum;
    case 'D':
    case 'd': return ScriptControl::LengthOnly;
    case '1': return ScriptControl::Exception1;
    case '2': return ScriptControl::Exception2;
    case '3': return ScriptControl::Exception3;
    case '4': return ScriptControl::Exception4;
    case '6': return ScriptControl::Exception6;
    case '%': *tolerance = ScriptMessage::Decimal(field.mid(1)); return ScriptControl::Compare;
    default: return ScriptControl::Compare;
    }
}

int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

void Fail(ScriptEntry& e, const QString& text)
{
    e.result = StepResult::ParseError;
    e.errorText = text;
}

} // namespace

bool ScriptReader::Open(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    if (file.size() > kFileLimit) {
        if (error)
            *error = QStringLiteral("larger than %1 bytes").arg(kFileLimit);
        return false;
    }
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Reached only after a complete read, so a failed Open leaves the earlier script and position
    // as they were.
    SetText(text);
    return true;
}

void ScriptReader::SetText(const QByteArray& text)
{
    text_ = text;
    // Cache keys are positions in the text and would match lines of the old script.
    cache_.clear();
    Rewind();
}

void ScriptReader::SetFraming(Framing framing)
{
    framing_ = framing;
    // The cached entries hold frames built in the old framing. The position stays, so reading goes
    // on from the same line.
    cache_.clear();
}

void ScriptReader::Rewind()
{
    position_ = 0;
    passEnded_ = false;
    entryNumber_ = 0;
}

QList<QByteArray> ScriptReader::SplitFields(const QByteArray& text)
{
    QList<QByteArray> fields;
    QByteArray current;
    for (const char c : text) {
        if (c == ',') {
            fields.append(current);
            current.clear();
        } else if (current.size() == kFieldRoom) {
            fields.append(current); // this character goes, as a comma would
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last field is added even when empty, so the list has at least one element, also for
    // empty text.
    fields.append(current);
    return fields;
}

// The control is cut off at the last comma before the rest is split by position.
// "Read,1,3,0x10,4,7,9,%5" gives node 1, function 3, address 16, quantity 4, expected fields 7 and
// 9, and 5 percent tolerance.
void ScriptReader::ParseLine(const QByteArray& line, ScriptEntry& e)
{
    e = ScriptEntry{};
    const qsizetype lastComma = line.lastIndexOf(',');
    e.control = Decode(lastComma >= 0 ? line.mid(lastComma + 1) : line, &e.tolerance);
    const QList<QByteArray> fields = SplitFields(lastComma >= 0 ? line.left(lastComma) : QByteArray());
    // A field beyond the end of the line reads as empty, which later counts as 0, so short lines
    // are accepted.
    const auto field = [&](qsizetype i) { return i < fields.size() ? fields[i] : QByteArray(); };
    const auto take = [&](QList<QByteArray>& list, qsizetype from, int count) {
        list.reserve(count);
        for (int k = 0; k < count; ++k)
            list.append(field(from + k));
    };

    e.description = field(0);
    e.node = ScriptMessage::Decimal(field(1));
    if (e.node > 255)
        return Fail(e, QStringLiteral("Invalid Node Address"));
    e.function = ScriptMessage::Decimal(field(2));
    const int f = e.function;
    // Check applies any tolerance above 0 to register values, so it is dropped for functions whose
    // replies hold none; "%5" then compares exactly.
    if (f != 3 && f != 4)
        e.tolerance = 0;
    if (f < 0)
        return Fail(e, QStringLiteral("Unexpected Data Field"));
    if (f > 8 && f != 15 && f != 16 && f != 17 && f != 67)
        return Fail(e, QStringLiteral("Unsupported Function"));

    // On false the entry is already marked as failed and the caller must return at once; the range
    // also bounds the field lists sized from the quantity.
    const auto quantity = [&](const QString& text) {
        e.quantity = ScriptMessage::Decimal(field(4));
        // Counts below 1 or beyond 16 bits cannot be sent.
        if (e.quantity <= 0 || e.quantity > 65535) {
            Fail(e, text.arg(e.quantity));
            return false;
        }
        return true;
    };
    const QString points = QStringLiteral("Invalid data Length, (%1)");
    switch (f) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        e.address = ScriptMessage::Address(field(3));
        if (!quantity(points))
            return;
        // One field covers 32 bits or two registers, so 33 points of function 1 take two fields,
        // and so do three registers of function 3.
        take(e.expectedFields, 5, CeilDiv(e.quantity, f <= 2 ? 32 : 2));
        break;
    case 5:
    case 6:
        e.address = ScriptMessage::Address(field(3));
        take(e.dataFields, 5, 1);
        break;
    case 7: take(e.expectedFields, 5, 1); break;
    case 8:
        e.subfunction = ScriptMessage::Decimal(field(3));
        switch (e.subfunction) {
        case 0: take(e.dataFields, 5, 1); break;
        case 10: break;
        case 1:
        case 4:
        case 12:
        case 13:
        case 14:
        case 18: take(e.expectedFields, 5, 1); break;
        default: return Fail(e, QStringLiteral("Unsupported Loopback Function"));
        }
        break;
    case 15:
    case 16:
        e.address = ScriptMessage::Address(field(3));
        if (!quantity(points))
            return;
        take(e.dataFields, 5, CeilDiv(e.quantity, f == 15 ? 32 : 2));
        break;
    // Function 17 has no address or quantity, so its expected fields start right after the
    // function.
    case 17: take(e.expectedFields, 3, 3); break;
    case 67:
        e.address = ScriptMessage::Decimal(field(3));
        if (!quantity(QStringLiteral("Invalid Number of Bytes, (%1)")))
            return;
        take(e.expectedFields, 5, CeilDiv(e.quantity, 4));
        break;
    default: break;
    }
}

// Returns whether the line was too long. The position moves to the start of the next line, or to 0
// with wrapped set once the text is used up.
bool ScriptReader::ReadLine(qint64& position, QByteArray& line, bool& wrapped) const
{
    line.clear();
    wrapped = false;
    bool overrun = false;
    const qint64 size = text_.size();
    qint64 p = position;
    while (p < size) {
        const char c = text_[p++];
        if (c == '\r' || c == '\n') {
            // Any two break characters in a row are taken as one break, so CR LF ends one line,
            // and an empty line directly after a bare LF is passed over uncounted.
            if (p < size && (text_[p] == '\r' || text_[p] == '\n'))
                ++p;
            // Wrapping here keeps a final line break from producing one more, empty line.
            if (p >= size) {
                p = 0;
                wrapped = true;
            }
            position = p;
            return overrun;
        }
        // Characters beyond the room are dropped but still read, so the next call starts at a true
        // line start.
        if (line.size() < kLineRoom)
            line.append(c);
        else
            overrun = true;
    }
    position = 0;
    wrapped = true;
    return overrun;
}

// Works on a copy of the position and flags and changes no member, which is what lets ReadEntry
// store the result and replay it.
ScriptReader::Read ScriptReader::ReadFrom(bool first) const
{
    Read r{Outcome::Failed, ScriptEntry{}, position_, passEnded_, false, 0};
    // With first set, the end of the script is reported rather than read past, and again on each
    // such call until a Rewind or a call without first.
    if (first && r.position == 0 && r.passEnded) {
        r.outcome = Outcome::EndOfPass;
        return r;
    }
    // How far round the ring this search has come; an end line stepped over
    // counts as the rest of the file.
    qint64 advanced = 0;
    const qint64 size = text_.size();
    for (;;) {
        const qint64 before = r.position;
        if (r.position == 0) {
            // Passing the top restarts the count, so lines then becomes the new entry number
            // instead of being added to the old one.
            r.restarted = true;
            r.lines = 0;
        }
        QByteArray line;
        bool wrapped = false;
        bool overrun = ReadLine(r.position, line, wrapped);
        ++r.lines;
        bool unfinished = false;
        bool missingComma = false;
        // Continued entries: cut before the comma of the backslash field,
        // the next line joins from its own first comma.
        while (!overrun && !wrapped) {
            const qsizetype lastComma = line.lastIndexOf(',');
            if (lastComma < 0 || lastComma + 1 >= line.size() || line[lastComma + 1] != '\\')
                break;
            QByteArray next;
            overrun = ReadLine(r.position, next, wrapped);
            const qsizetype firstComma = next.indexOf(',');
            if (firstComma < 0) {
                missingComma = true;
                break;
            }
            // "A,1,3,1,4,\" followed by ",7,9," becomes "A,1,3,1,4,7,9,". Text before the next
            // line's first comma is dropped, and the joined lines count as one.
            line = line.left(lastComma) + next.mid(firstComma);
            if (line.size() > kLineRoom) {
                overrun = true;
                line.truncate(kLineRoom);
            }
        }
        // The text ended while the last field still asked for another line; joining on would take
        // the script's first line as the continuation.
        if (!overrun && !missingComma && wrapped) {
            const qsizetype lastComma = line.lastIndexOf(',');
            unfinished = lastComma >= 0 && lastComma + 1 < line.size() && line[lastComma + 1] == '\\' &&
                         !line.startsWith("//") && !IsEndLine(line);
        }
        r.passEnded = wrapped; // only means something at position 0

        if (overrun || missingComma || unfinished) {
            r.entry.description = SplitFields(line).value(0);
            r.entry.control = ScriptControl::None;
            Fail(r.entry, overrun        ? QStringLiteral("Script Entry Overrun")
                          : missingComma ? QStringLiteral("Missing Comma")
                                         : QStringLiteral("Unfinished Continuation"));
            r.outcome = Outcome::Failed;
            return r;
        }
        if (IsEndLine(line)) {
            // Whatever follows an end line is left unread, as the next read starts at the top.
            r.position = 0;
            r.passEnded = true;
            // Without first the search carries on from the top. If the end line was the only line
            // counted since the top, restarted is cleared too, so the entry number keeps its value
            // instead of dropping to 0.
            if (first) {
                // The end line does not count.
                if (--r.lines == 0 && r.restarted)
                    r.restarted = false;
                r.outcome = Outcome::EndOfPass;
                return r;
            }
        } else if (!line.startsWith("//") && !IsBlank(line)) {
            if (!line.contains(',')) {
                r.entry.description = line.left(kFieldRoom);
                Fail(r.entry, QStringLiteral("Missing Comma"));
                r.outcome = Outcome::Failed;
                return r;
            }
            ParseLine(line, r.entry);
            // Build can still refuse the entry through its result, so the outcome is worked out
            // only afterwards.
            if (r.entry.result == StepResult::Passed)
                ScriptMessage::Build(r.entry, framing_);
            r.outcome = r.entry.result == StepResult::Passed ? Outcome::Entry : Outcome::Failed;
            return r;
        } else if (first && wrapped) {
            // The script ended in a comment or blank line, which closes the pass just as an end
            // line does.
            r.outcome = Outcome::EndOfPass;
            return r;
        }
        // Once round the whole file without an entry: give up.
        advanced += r.position == 0 ? size - before : r.position - before;
        // Starting at 60 of 100 bytes, 40 lead to the end and 60 more back to the start, then the
        // search stops. Without this a script of comments alone would loop forever; an empty one
        // stops after the first round.
        if (advanced >= size) {
            r.entry = ScriptEntry{};
            Fail(r.entry, QStringLiteral("No Entry In Script"));
            r.outcome = Outcome::Failed;
            return r;
        }
    }
}

ScriptReader::Outcome ScriptReader::ReadEntry(bool first, ScriptEntry& entry)
{
    // The two low bits hold the flags, so each mix of position, first and passEnded_ has its own
    // key; with the text and framing, these decide the result completely.
    const qint64 key = position_ * 4 + (first ? 2 : 0) + (passEnded_ ? 1 : 0);
    auto it = cache_.find(key);
    Read uncached{};
    const Read* found = nullptr;
    if (it != cache_.end()) {
        found = &it->second;
    } else if (cache_.size() < kCacheLimit) {
        found = &cache_.emplace(key, ReadFrom(first)).first->second;
    } else {
        // The result is kept in a local declared outside the branch, so that found still points to
        // a live object below.
        uncached = ReadFrom(first); // a huge script: kept parsed only in part
        found = &uncached;
    }
    const Read& r = *found;
    entry = r.entry;
    // The position moves on after a failed entry too, so the next call continues behind it.
    position_ = r.position;
    passEnded_ = r.passEnded;
    entryNumber_ = r.restarted ? r.lines : entryNumber_ + r.lines;
    return r.outcome;
}
