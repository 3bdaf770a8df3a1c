#pragma once

#include "scripts/Framing.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CLinkHub;
class ScriptLink;

// Finds what is on a line: asks each slave address of a list one question
// (the probe) through the connection's queue, like any other requester, and
// says who answered, how and how fast. Also finds, for one slave, which
// ranges of each table answer. One request at a time; Stop() ends a scan at
// once, a link that drops ends it with the reason.
class DeviceScan : public QObject
{
    Q_OBJECT

public:
    enum class ProbeKind
    {
        Read,     // read one point: function 1, 2, 3 or 4 at an address
        ReportId, // function 17, Report Slave ID
        DeviceId, // function 43 / MEI 14, the basic identification objects
        Echo,     // function 8, sub-function 0, data echoed
    };
    struct Probe
    {
        ProbeKind kind = ProbeKind::Read;
        int function = 3;     // for Read: 1 coils, 2 inputs, 3 holding, 4 input registers
        uint16_t address = 0; // for Read: the wire address (point number - 1)
    };
    // "read:40001" (a point number with its reference digit: 0xxxxx coils,
    // 1xxxxx inputs, 3xxxxx input registers, 4xxxxx holding registers),
    // "id", "report", "echo". False with a reason for anything else.
    static bool ParseProbe(const QString& text, Probe* probe, QString* error);
    static QString ProbeText(const Probe& probe);

    enum class Outcome
    {
        Answered,  // a normal reply
        Exception, // an exception reply: a device is there
        Silent,    // no reply within the time-out
        Garbled,   // a reply that is damaged or does not fit the question
    };
    struct Result
    {
        int slave = 0;
        Outcome outcome = Outcome::Silent;
        int exception = 0; // the exception code, for Outcome::Exception
        QString detail;    // the exception's or the link's text, the identification
        double ms = 0;     // round trip on the wire (else since the question was queued)
        bool Present() const { return outcome == Outcome::Answered || outcome == Outcome::Exception; }
    };
    static QString OutcomeText(const Result& result);
    // What a reply says: question is the unit and PDU asked, code the link's
    // result, bytes the reply as the link delivered it (check value and all).
    static Result Interpret(const Framing& framing, ProbeKind kind, const std::vector<uint8_t>& question, int code,
                            const uint8_t* bytes, int count);
    static QString ExceptionText(int code);

    // "1-247", "1,5,10-20"; 0 and 255 are allowed (broadcast on serial lines:
    // the caller decides). False with a reason for anything else.
    static bool ParseSlaves(const QString& text, std::vector<int>* slaves, QString* error);

    // A range of one table that answers, as point numbers (1-based).
    struct Range
    {
        int function = 3;
        int first = 1;
        int last = 1;
    };
    static QString TableName(int function);
    static QString RangesText(int function, const std::vector<Range>& ranges);

    DeviceScan(CLinkHub& hub, int32_t ownerId, const QByteArray& connection, Framing framing);
    ~DeviceScan() override;

    // Asks every slave of the list in turn; results() come one by one.
    void Start(const std::vector<int>& slaves, const Probe& probe);
    // Finds the answering ranges of the given tables of one slave within
    // point numbers 1..span, with at most maxRequests requests. Whole blocks
    // first; inside a block refused with exception 02 a part shorter than
    // kPointStride points may go unseen.
    static constexpr int kPointStride = 8;
    void FindRanges(int slave, const std::vector<int>& functions, int span = kDefaultSpan, int maxRequests = 4000);
    static constexpr int kDefaultSpan = 10000;
    void Stop();
    bool Running() const { return running; }
    int Done() const { return done; }
    int Total() const { return total; }
    int Found() const { return found; }
    int Requests() const { return requests; }

signals:
    void result(const DeviceScan::Result& result);
    void rangeFound(const DeviceScan::Range& range);
    // After every answer: how far the scan is.
    void progress(int done, int total, int found);
    // The scan ended: empty when it went through, else why it stopped.
    void finished(const QString& reason);

private:
    struct Check
    {
        int function;
        int first; // 0-based wire address
        int count;
    };
    // Inside a block refused with exception 02: single points at a stride
    // find the parts that answer, then two binary searches their ends.
    enum class Phase
    {
        Block,
        Point,
        Left,
        Right,
    };
    struct Narrowing
    {
        Phase phase = Phase::Block;
        int end = 0;         // the block's end (exclusive)
        int point = 0;       // the point being tried
        int lastInvalid = 0; // the last point known not to answer
        int lo = 0, hi = 0;  // the binary search's bounds
        int start = 0;       // the start of the part found
    };
    void AskRange(int first, int last);
    // The next range question, asked from the event loop.
    void Pend(int first, int last);
    void NextPoint();
    void Next();
    void Ask(int slave, const std::vector<uint8_t>& pdu);
    void Replied(int code, const uint8_t* bytes, int count);
    void Finish(const QString& reason);
    void RangeReplied(const Result& r);

    CLinkHub& hub_;
    QByteArray connection_;
    Framing framing_;
    std::unique_ptr<ScriptLink> link_;
    bool running = false;
    bool ranging = false;
    std::vector<int> slaves_;
    Probe probe_;
    size_t next_ = 0;
    int done = 0;
    int total = 0;
    int found = 0;
    int requests = 0;
    int maxRequests_ = 0;
    int asked_ = 0;
    std::vector<uint8_t> question_;
    QElapsedTimer clock_;
    double wireMs_ = -1;
    // Range finding: the checks still to make, the block sizes that work.
    int rangeSlave_ = 0;
    std::vector<Check> checks_;
    Check current_{};
    Narrowing narrow_;
    bool pending_ = false;
    int pendingFirst_ = 0;
    int pendingLast_ = 0;
    int askedFirst_ = 0;
    int askedLast_ = 0;
    std::vector<Range> ranges_;
};
