#pragma once

#include "scripts/Framing.h"
#include "scripts/ScriptEntry.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTime>

#include <chrono>
#include <functional>
#include <memory>

class QFile;
class QTimer;
class ScriptReader;

// The test script runner without a window: the whole step and loop logic of
// the "Test Script" dialog, its counters, the failure log and every text the
// dialog shows. The dialog (and the headless runner of the command line)
// only wire it up:
//
//   ScriptReader reader(Framing::For(connectionSettings));
//   reader.Open(path);
//   ScriptRunner runner(reader, [&](const uint8_t* frame, int length) {
//       ... queue the frame as a kind-4 transparent request ...
//       return 0;            // queued; or the result code (266, ...) when it was not
//   });
//   runner.Open(options);    // reads the first entry; the dialog shows runner.display()
//   connect(&runner, &ScriptRunner::changed, dialog, &ShowIt);
//   "Next" button          -> runner.Next()
//   "Loop" button          -> if (runner.looping()) runner.Stop();
//                             else { auto s = runner.OpenLoopControl(); (Test Loop Control dialog on s)
//                                    if OK and !runner.StartLoop(s): "FILE OPEN ERROR" box with s.logFile }
//   kind-4 reply arrives   -> runner.ReplyArrived(record.result, rxBuffer, rxLength)
//   "End"                  -> runner.Close(); then read loopCount(), stepDelay(), logFileName() back
//
// The delay between looped steps is the runner's own timer; nothing blocks.
//
// Where this runner does better than the old dialog:
//   - a step whose request is not accepted (connection closed, none chosen)
//     fails at once with the result text ("(LINK ERROR--...)") and ends a
//     loop, instead of waiting for a reply that never comes;
//   - a reply that comes back with a link result and no bytes (link down,
//     connection closed) fails the step with that text, also when no reply
//     was expected, and ends a loop;
//   - every entry that cannot be read or parsed is reported as a failed step,
//     also in a counted loop, and a loop goes on after it;
//   - "Loop" before "Begin" starts with the first entry;
//   - the failure log describes the line that failed.
class ScriptRunner : public QObject
{
    Q_OBJECT

public:
    // Queues one frame; 0 when the link took it, else the result code the
    // request ended with at once.
    using SendFrame = std::function<int(const uint8_t* frame, int length)>;

    struct Options
    {
        bool showHex = true;  // frames as hex lists (false: decimal lists)
        int loopCount = 0;    // passes in loop mode; 0 loops without end
        int stepDelay = 2000; // ms before the next looped step
        QString logFileName;  // the failure log last used
        // false when nothing shows the entry (the headless runner): the
        // texts are then made only for a failed step's record.
        bool display = true;
    };

    // What the Test Loop Control dialog edits.
    struct LoopSettings
    {
        bool logErrors = false;
        QString logFile;
        bool continuous = true;
        int count = 0; // 0 to 100
        bool delayOn = true;
        int delay = 0; // 0 to 5000 ms
    };

    // Everything the dialog shows. Texts are 8-bit as in the script.
    struct Display
    {
        QString title; // "Test Script (Entry #n)"
        QByteArray description;
        QString node;
        QString function;
        QString addressLabel; // "Address" or "SubFunc"
        QString address;
        QString quantity;
        QByteArray data;
        QString controlCode;
        QByteArray expected;
        QByteArray outputString;
        QByteArray expectedString;
        QByteArray inputString;
        QByteArray status;   // the multi-line status box
        QString passedLabel; // "Passed: n" while looping, else empty
        QString failedLabel;
        QString nextText; // "Begin" or "Next"
        bool nextEnabled = true;
        QString loopText; // "Loop" or "Stop"
    };

    // One reported step, for the command line's lines and its JUnit report.
    struct Step
    {
        int entryNumber = 0;
        int pass = 1; // counted from 1 at opening and at each loop start; a step whose line is
                      // not below the last step's begins the next
        QByteArray description;
        StepResult result = StepResult::Passed;
        QString reason;    // empty when passed: "UNEXPECTED RESPONSE", "PARSING ERROR--...", "LINK ERROR--..."
        QByteArray record; // the failure log record (failures only)
    };

    ScriptRunner(ScriptReader& reader, SendFrame send, QObject* parent = nullptr);
    ~ScriptRunner() override;

    void Open(const Options& options);
    void Next();
    LoopSettings OpenLoopControl();
    // Starts loop mode. False when the log could not be created (the loop
    // runs without one; the caller shows "FILE OPEN ERROR" with the name).
    bool StartLoop(const LoopSettings& settings);
    void Stop();
    void ReplyArrived(int resultCode, const uint8_t* bytes, int count);
    // The dialog goes away: no more steps, the log is closed.
    void Close();

    const Display& display() const { return display_; }
    const ScriptEntry& entry() const { return entry_; }
    bool looping() const { return looping_; }
    bool waitingReply() const { return waitingReply_; }
    bool firstStep() const { return firstStep_; }
    int passedCount() const { return passedCount_; }
    int failedCount() const { return failedCount_; }
    int passCounter() const { return passCounter_; }
    int loopCount() const { return loopCount_; }
    int stepDelay() const { return stepDelay_; }
    const QString& logFileName() const { return logFileName_; }
    bool logOpen() const;

    // The time stamped on log records (local time by default).
    void SetClock(std::function<QTime()> clock) { clock_ = std::move(clock); }
    // The failure log record of the step shown now.
    QByteArray LogRecord() const;

signals:
    void changed();
    void stepReported(const ScriptRunner::Step& step);
    // Loop mode ended (Stop, the count reached, or a request not accepted).
    void loopEnded();

private:
    void ReadNext(bool first);
    void SendStep();
    void Report(StepResult result, const QString& detail = QString());
    void LoopStep();
    void LoopStepOnce();
    void ContinueLoop(bool deferred);
    void EndLoop();
    void ShowEntry(bool force = false);
    void ShowInput(bool force = false);
    void ShowButtons();
    QByteArray FrameText(const uint8_t* bytes, int count) const;

    ScriptReader& reader_;
    SendFrame send_;
    Framing framing_;
    std::unique_ptr<QTimer> delayTimer_;
    std::unique_ptr<QFile> log_;
    std::function<QTime()> clock_;

    ScriptEntry entry_;
    ScriptEntry::Frame inFrame_{};
    int inLength_ = 0;
    bool showHex_ = true;
    bool displayWanted_ = true;
    int loopCount_ = 0;
    int stepDelay_ = 2000;
    QString logFileName_;
    bool firstStep_ = true;
    bool waitingReply_ = false;
    bool looping_ = false;
    bool closed_ = false;
    int sending_ = 0; // inside send_: a reply handed back at once is finished later
    // Looped steps whose replies come back inside the send run one after the
    // other in LoopStep for up to a few milliseconds, then the event loop
    // gets its turn (a timer of 0): no timer round trip per step, no stall.
    bool inLoopStep_ = false;
    bool continueNow_ = false;
    std::chrono::steady_clock::time_point turnStart_{};
    int passCounter_ = 0;
    int passNumber_ = 1;      // of reported steps
    int lastEntryNumber_ = 0; // of the last reported step
    int passedCount_ = 0;
    int failedCount_ = 0;
    Display display_;
};
