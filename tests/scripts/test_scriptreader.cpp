/*
 * Feeds short scripts to ScriptReader and compares the entries, failures and line numbers it hands
 * back. Single lines go straight through ParseLine, whose verdict lies in the entry's result and
 * errorText. Whole scripts are loaded with SetText or Open and pulled out by ReadEntry, often
 * through Walk, which turns outcomes into short strings. The reader keeps its position between
 * calls and goes round the script, so the order of reads within a test matters. The first argument
 * of ReadEntry decides whether an end line or the end of the text ends a pass or leads back to the
 * start.
 */
#include "scripts/ScriptMessage.h"
#include "scripts/ScriptReader.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

using Outcome = ScriptReader::Outcome;

QList<QByteArray> L(std::initializer_list<const char*> items)
{
    QList<QByteArray> out;
    for (const char* i : items)
        out.append(QByteArray(i));
    return out;
}

// Parses one line without a reader's position or line count; a bad line is seen in result and
// errorText of the returned entry.
ScriptEntry Parse(const char* line)
{
    ScriptEntry e;
    ScriptReader::ParseLine(QByteArray(line), e);
    return e;
}

TEST(ScriptReader, EntryFields)
{
    // A field carries two registers, so a quantity of 4 takes two fields and the next one, %5, is
    // the control field.
    ScriptEntry e = Parse("Read regs,1,3,0x10,4,0x00020001,0x00040003,%5");
    EXPECT_EQ(e.result, StepResult::Passed);
    EXPECT_EQ(e.description, QByteArray("Read regs"));
    EXPECT_EQ(e.node, 1);
    EXPECT_EQ(e.function, 3);
    EXPECT_EQ(e.address, 16);
    EXPECT_EQ(e.quantity, 4);
    EXPECT_EQ(e.expectedFields, L({"0x00020001", "0x00040003"}));
    EXPECT_EQ(e.control, ScriptControl::Compare);
    EXPECT_EQ(e.tolerance, 5);
    ScriptMessage::Build(e, Framing());
    // The frame counts addresses from 0: address 16 goes out as 00 0F.
    EXPECT_EQ(e.outFrame[2], 0x00);
    EXPECT_EQ(e.outFrame[3], 0x0F);
    EXPECT_EQ(Parse("Read regs,1,3,0x10,4,0x00020001,0x00040003,").tolerance, 0);

    struct Control
    {
        const char* field;
        ScriptControl control;
        int tolerance;
    };
    // The first character decides and letters work in either case, so "Dx" is D and "10" is
    // exception 1. A digit without an exception, such as 5, falls back to Compare.
    const Control controls[] = {
        {"R", ScriptControl::NoResponse, 0},  {"r", ScriptControl::NoResponse, 0},
        {"c", ScriptControl::BadChecksum, 0}, {"Dx", ScriptControl::LengthOnly, 0},
        {"10", ScriptControl::Exception1, 0}, {"2", ScriptControl::Exception2, 0},
        {"3", ScriptControl::Exception3, 0},  {"4", ScriptControl::Exception4, 0},
        {"6", ScriptControl::Exception6, 0},  {"5", ScriptControl::Compare, 0},
        {"%12", ScriptControl::Compare, 12},  {"%", ScriptControl::Compare, 0},
        {"", ScriptControl::Compare, 0},      {"xyz", ScriptControl::Compare, 0},
    };
    for (const Control& c : controls) {
        SCOPED_TRACE(c.field);
        // Two registers of function 4 fill one field, the 5, which puts the text under test in the
        // control position.
        const ScriptEntry r = Parse(("t,1,4,1,2,5," + std::string(c.field)).c_str());
        EXPECT_EQ(r.control, c.control);
        EXPECT_EQ(r.tolerance, c.tolerance);
    }
    // A tolerance is for registers only.
    EXPECT_EQ(Parse("t,1,1,1,2,5,%7").tolerance, 0);
    EXPECT_EQ(Parse("t,1,16,1,2,5,%7").tolerance, 0);

    // Three registers round up to two fields, so R is the control and not data.
    e = Parse("Write,1,16,100,3,0x00020001,5,R");
    EXPECT_EQ(e.dataFields, L({"0x00020001", "5"}));
    // A field holds 32 bits, so 33 coils need a second one.
    e = Parse("bits,1,1,1,33,,");
    EXPECT_EQ(e.expectedFields, L({"", ""})); // missing fields read as empty
    // Function 5 has one data field whatever the quantity says; the 99 has no effect on the fields
    // taken.
    e = Parse("coil,1,5,7,99,1,x");
    EXPECT_EQ(e.address, 7);
    EXPECT_EQ(e.dataFields, L({"1"}));
    // Function 17 has no address or quantity: its three expected fields follow the function number
    // directly.
    e = Parse("id,1,17,0x11,0xFF,0x010203,");
    EXPECT_EQ(e.expectedFields, L({"0x11", "0xFF", "0x010203"}));
    // For function 8 the address position holds the sub-function and the quantity position is
    // passed over.
    e = Parse("diag,1,8,0,,0x1234,");
    EXPECT_EQ(e.subfunction, 0);
    EXPECT_EQ(e.dataFields, L({"0x1234"}));
    e = Parse("diag,1,8,10,,0x1234,");
    EXPECT_TRUE(e.dataFields.isEmpty());
    EXPECT_TRUE(e.expectedFields.isEmpty());
    e = Parse("diag,1,8,12,,7,");
    EXPECT_EQ(e.expectedFields, L({"7"}));
    // Five bytes at four to a field take two fields. Read as decimal, 0x10 stops at the x and
    // gives 0.
    e = Parse("x,1,67,0x10,5,1,2,");
    EXPECT_EQ(e.address, 0); // the index is decimal
    EXPECT_EQ(e.expectedFields, L({"1", "2"}));
    e = Parse("f0,1,0,1,1,,");
    EXPECT_EQ(e.result, StepResult::Passed);
    e = Parse("node,-1,3,1,1,,");
    EXPECT_EQ(e.result, StepResult::Passed);
    EXPECT_EQ(e.node, -1);
    // Empty numbers read as 0, and so does the quantity, which is what makes this line fail.
    e = Parse(",,,,");
    EXPECT_EQ(e.node, 0);
    EXPECT_EQ(e.function, 0);
    EXPECT_EQ(e.result, StepResult::ParseError); // function 0 needs a quantity
}

TEST(ScriptReader, FailureTexts)
{
    struct Bad
    {
        const char* line;
        const char* text;
    };
    // A negative function number has a different text from an unknown positive one, and function
    // 67 words its quantity failure in its own way. The number in brackets is the value as parsed.
    const Bad cases[] = {
        {"n,256,3,1,1,,", "Invalid Node Address"},        {"f,1,9,1,1,,", "Unsupported Function"},
        {"f,1,66,1,1,,", "Unsupported Function"},         {"f,1,-3,1,1,,", "Unexpected Data Field"},
        {"q,1,3,1,0,,", "Invalid data Length, (0)"},      {"q,1,15,1,,,", "Invalid data Length, (0)"},
        {"q,1,16,1,-2,,", "Invalid data Length, (-2)"},   {"q,1,1,1,70000,,", "Invalid data Length, (70000)"},
        {"q,1,67,1,0,,", "Invalid Number of Bytes, (0)"}, {"q,1,67,1,-1,,", "Invalid Number of Bytes, (-1)"},
        {"d,1,8,2,,,", "Unsupported Loopback Function"},  {"d,1,8,-1,,,", "Unsupported Loopback Function"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.line);
        const ScriptEntry e = Parse(b.line);
        EXPECT_EQ(e.result, StepResult::ParseError);
        EXPECT_EQ(e.errorText.toStdString(), b.text);
        EXPECT_EQ(e.description, QByteArray(b.line).left(1)); // the failing line is the one described
    }
    for (int sub : {0, 1, 4, 10, 12, 13, 14, 18})
        EXPECT_EQ(Parse(("d,1,8," + std::to_string(sub) + ",,,").c_str()).result, StepResult::Passed) << sub;
}

TEST(ScriptReader, FieldsOfAtMostAHundredCharacters)
{
    const QByteArray hundred(100, 'a');
    EXPECT_EQ(ScriptReader::SplitFields(hundred + ",b"), QList<QByteArray>({hundred, "b"}));
    // The 101st character goes as if it were the comma.
    EXPECT_EQ(ScriptReader::SplitFields(hundred + "Xbc,d"), QList<QByteArray>({hundred, "bc", "d"}));
    EXPECT_EQ(ScriptReader::SplitFields(""), QList<QByteArray>({""}));
    // The same cut happens inside ParseLine: the X is swallowed as the separator, so the 1 behind
    // it is the node and the 3 the function.
    const ScriptEntry e = Parse((hundred + "X1,3,1,1,,").constData());
    EXPECT_EQ(e.description, hundred);
    EXPECT_EQ(e.node, 1);
    EXPECT_EQ(e.function, 3);
}

// Reads entries until count outcomes, noting "description#number" or END or
// "!text" for failures.
std::vector<std::string> Walk(ScriptReader& reader, int count, bool first)
{
    std::vector<std::string> seen;
    // A failure or an end of pass uses up one of the count outcomes and the walk goes on, so a
    // list also shows where reading resumes. A fresh entry for each read keeps an earlier
    // description from showing up in a later failure.
    for (int i = 0; i < count; ++i) {
        ScriptEntry e;
        switch (reader.ReadEntry(first, e)) {
        case Outcome::Entry:
            seen.push_back(e.description.toStdString() + "#" + std::to_string(reader.EntryNumber()));
            break;
        case Outcome::EndOfPass: seen.push_back("END"); break;
        case Outcome::Failed:
            seen.push_back("!" + e.errorText.toStdString() + "(" + e.description.toStdString() + ")#" +
                           std::to_string(reader.EntryNumber()));
            break;
        }
    }
    return seen;
}

using V = std::vector<std::string>;

TEST(ScriptReader, LineKindsAndTheRing)
{
    ScriptReader reader;
    // Comment and empty lines count in the numbers, hence A#2 and B#4. "Endurance test" is an end
    // line because it begins with END in any case, which leaves C out of reach.
    reader.SetText("// comment\r\nA,1,3,1,1,,\r\n\r\nB,1,3,1,1,,\nEndurance test\nC,1,3,1,1,,\n");
    // The empty line and
    // comments are skipped; end lines are stepped over without first.
    EXPECT_EQ(Walk(reader, 4, false), V({"A#2", "B#4", "A#2", "B#4"}));
    reader.Rewind();
    // Once a pass has ended, further reads with first go on answering END; a read without first is
    // what starts the next pass.
    EXPECT_EQ(Walk(reader, 4, true), V({"A#2", "B#4", "END", "END"}));
    EXPECT_EQ(reader.Position(), 0);

    // Line ends: CR LF, LF CR, CR CR and LF LF each end one line.
    reader.SetText("A,1,3,1,1,,\n\rB,1,3,1,1,,\r\rC,1,3,1,1,,\n\nD,1,3,1,1,,");
    EXPECT_EQ(Walk(reader, 5, false), V({"A#1", "B#2", "C#3", "D#4", "A#1"}));
    // A file without an end line is read over and over; with first the end
    // of the file ends a pass.
    reader.Rewind();
    EXPECT_EQ(Walk(reader, 6, true), V({"A#1", "B#2", "C#3", "D#4", "END", "END"}));
    EXPECT_EQ(Walk(reader, 1, false), V({"A#1"}));
    // With the end line on top, the pass ends before A is reached.
    reader.SetText("end\nA,1,3,1,1,,\n");
    EXPECT_EQ(Walk(reader, 1, true), V({"END"}));
}

TEST(ScriptReader, ContinuedEntries)
{
    ScriptReader reader;
    // The joined entry reads Write,1,16,100,3,0x00020001,5,R: the backslash goes, and so do the
    // empty first field of the second line and its comma.
    reader.SetText("Write,1,16,100,3,\\\n,0x00020001,5,R\nNext,1,3,1,1,,\n");
    ScriptEntry e;
    ASSERT_EQ(reader.ReadEntry(false, e), Outcome::Entry);
    EXPECT_EQ(e.function, 16);
    EXPECT_EQ(e.address, 100);
    EXPECT_EQ(e.quantity, 3);
    EXPECT_EQ(e.dataFields, L({"0x00020001", "5"}));
    EXPECT_EQ(e.control, ScriptControl::NoResponse);
    EXPECT_EQ(reader.EntryNumber(), 1);
    ASSERT_EQ(reader.ReadEntry(false, e), Outcome::Entry);
    EXPECT_EQ(e.description, QByteArray("Next"));
    EXPECT_EQ(reader.EntryNumber(), 2); // the continuation line is not counted

    // The first field of each continuation line is dropped, over three lines.
    reader.SetText("W,1,16,1,4,\\\ndropped,1,\\\nalso,2,R\n");
    ASSERT_EQ(reader.ReadEntry(false, e), Outcome::Entry);
    EXPECT_EQ(e.dataFields, L({"1", "2"}));
    EXPECT_EQ(e.control, ScriptControl::NoResponse);
}

TEST(ScriptReader, OverrunsAndOtherBadLinesAreSkippedNotRepeated)
{
    ScriptReader reader;
    const QByteArray longLine = "Long," + QByteArray(1100, '1') + ",\n";
    reader.SetText("A,1,3,1,1,,\n" + longLine + "B,1,3,1,1,,\nno comma here\n\nC,1,3,1,1,,\n");
    // C is number 5 and not 6, because the LF LF after "no comma here" is one line end and makes
    // no empty line. The long line has over 1100 characters against a limit of 1023.
    EXPECT_EQ(Walk(reader, 5, false),
              V({"A#1", "!Script Entry Overrun(Long)#2", "B#3", "!Missing Comma(no comma here)#4", "C#5"}));
    // A continued line that grows past 1023 characters.
    reader.SetText("J,1,16,1,2,\\\n," + QByteArray(1020, '2') + ",\nK,1,3,1,1,,\n");
    // K is number 2 although it stands on the third line: the skipped entry counts once, its
    // continuation included.
    EXPECT_EQ(Walk(reader, 2, false), V({"!Script Entry Overrun(J)#1", "K#2"}));
    // The same, exactly at the limit, is taken.
    reader.SetText("J,1,16,1,2,\\\n," + QByteArray(1023 - 12, '2') + "\n");
    ScriptEntry e;
    EXPECT_EQ(reader.ReadEntry(false, e), Outcome::Entry);
    // A parse failure leaves the position after the line.
    reader.SetText("A,1,3,1,1,,\nBad,300,3,1,1,,\nB,1,3,1,1,,\n");
    // A after B shows the position going round as usual after a failure.
    EXPECT_EQ(Walk(reader, 4, false), V({"A#1", "!Invalid Node Address(Bad)#2", "B#3", "A#1"}));
    // A continued line at the end of the file.
    reader.SetText("A,1,3,1,1,,\nW,1,16,1,2,\\");
    EXPECT_EQ(Walk(reader, 3, false), V({"A#1", "!Unfinished Continuation(W)#2", "A#1"}));
}

TEST(ScriptReader, AFileWithoutEntriesStopsAfterOneTurn)
{
    // A read without first would go round these texts for good if it were not stopped after one
    // turn. In the last one the end line sends the reader back to the top before A.
    const char* files[] = {"", "\n", "// only\n// comments\n", "END\n", "// x\nend\n//y", "end\nA,1,3,1,1,,\n"};
    for (const char* text : files) {
        SCOPED_TRACE(text);
        ScriptReader reader;
        reader.SetText(text);
        ScriptEntry e;
        EXPECT_EQ(reader.ReadEntry(false, e), Outcome::Failed);
        EXPECT_EQ(e.errorText, QStringLiteral("No Entry In Script"));
        // With first, the end is reported as an end of pass and not as a failure, even for an
        // empty text.
        EXPECT_EQ(reader.ReadEntry(true, e), Outcome::EndOfPass);
        EXPECT_EQ(reader.ReadEntry(false, e), Outcome::Failed);
    }
    // Starting in the middle: one turn round to where it began.
    ScriptReader reader;
    reader.SetText("// a\n// b\nA,1,3,1,1,,\n// c\n");
    // From the second read on, the search starts behind A, passes the last comment and comes round
    // to A again.
    EXPECT_EQ(Walk(reader, 3, false), V({"A#3", "A#3", "A#3"}));
}

TEST(ScriptReader, ParsesEachLineOnceAndReadsTheFileOnce)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("A,1,3,1,1,,\nB,1,3,1,1,,\nEND\n");
    // Closing writes out the buffered lines, so that Open finds the whole script.
    file.close();
    ScriptReader reader;
    QString error;
    ASSERT_TRUE(reader.Open(path, &error)) << error.toStdString();
    ASSERT_TRUE(QFile::remove(path)); // what was read is what runs
    EXPECT_EQ(Walk(reader, 7, true), V({"A#1", "B#2", "END", "END", "END", "END", "END"}));
    EXPECT_EQ(Walk(reader, 3, false), V({"A#1", "B#2", "A#1"}));
    EXPECT_FALSE(reader.Open(dir.filePath(QStringLiteral("missing.csv")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ScriptReader, AScriptLongerThanTheParsedStoreStillReadsRight)
{
    QByteArray text;
    // No end line is written, so the second turn begins by wrapping at the end of the text. The
    // address equals the line number, which makes an entry taken from the wrong place in the store
    // show up at once.
    const int lines = int(ScriptReader::kCacheLimit) + 500;
    for (int i = 1; i <= lines; ++i)
        text += "E" + QByteArray::number(i) + ",1,3," + QByteArray::number(i) + ",1,,\n";
    ScriptReader reader;
    reader.SetText(text);
    ScriptEntry e;
    // The first turn fills the store; the second meets both lines that may be stored and lines
    // beyond the limit.
    for (int turn = 0; turn < 2; ++turn) {
        for (int i = 1; i <= lines; ++i) {
            ASSERT_EQ(reader.ReadEntry(false, e), Outcome::Entry);
            ASSERT_EQ(e.address, i);
            ASSERT_EQ(reader.EntryNumber(), i);
        }
    }
}

} // namespace
