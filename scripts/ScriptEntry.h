#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

// What the last character-coded field of a script line asks of the reply.
enum class ScriptControl
{
    None, // nothing decoded (the line could not be read)
    NoResponse,
    BadChecksum,
    LengthOnly,
    Exception1,
    Exception2,
    Exception3,
    Exception4,
    Exception6,
    Compare
};

// How one step ended. LinkError: the request never reached the slave or the
// link went down during it (the record came back with a link result code and
// no bytes); linkResult carries that code.
enum class StepResult
{
    Passed,
    ParseError,
    UnexpectedResponse,
    LinkError
};

// One test step as read from a script line, with the frames built from it.
// Plain value, copied freely (the reader keeps one per line it has read).
struct ScriptEntry
{
    static constexpr int kFrameRoom = 512;
    using Frame = std::array<uint8_t, kFrameRoom>;

    QByteArray description;
    int32_t node = 0;
    int32_t function = 0;
    int32_t subfunction = 0;
    int32_t address = 0;  // as written, 1-based; the frame carries address - 1 (its low 16 bits)
    int32_t quantity = 0; // points, or bytes for function 67
    ScriptControl control = ScriptControl::None;
    int32_t tolerance = 0; // percent, functions 3 and 4 only
    QList<QByteArray> dataFields;
    QList<QByteArray> expectedFields;

    Frame outFrame{};
    int outLength = 0;
    Frame expectedFrame{};
    int expectedLength = 0;

    StepResult result = StepResult::Passed;
    QString errorText; // with ParseError
};
