/*
 * Runs a script step by step: takes an entry from the reader, sends its frame through the
 * callback, waits for the reply, judges it and reports the outcome. Open has to come first, since
 * it resets the run and reads the first entry ahead. After that a step starts from Next, StartLoop
 * or the loop's own turn, and ends in Report, which counts it, builds the status text and logs a
 * failure. While looping, ContinueLoop then decides whether the next step runs at once, in the
 * running loop turn or from the timer. entry_ is the step in progress, and waitingReply_ keeps it
 * in place until its reply has been judged.
 */
#include "scripts/ScriptRunner.h"

#include "link/ResultText.h"
#include "scripts/ScriptMessage.h"
#include "scripts/ScriptReader.h"

#include <QFile>
#include <QTimer>

#include <algorithm>

namespace {

const QByteArray kCrLf = "\r\n";

// Puts one comma between neighbours, so empty fields stay visible: "1", "" and "3" give "1,,3". An
// empty list gives an empty text.
QByteArray Joined(const QList<QByteArray>& fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            out.append(',');
        out.append(fields[i]);
    }
    return out;
}

// Shared by the dialog texts and the log record, so both leave the quantity out for the same
// functions.
bool ShowsQuantity(int function)
{
    return (function >= 1 && function <= 4) || function == 15 || function == 16 || function == 67;
}

// A reply that came back with a link condition and nothing on the line.
bool LinkFailed(int resultCode, int count)
{
    // A timeout without bytes is not a link failure: some steps expect silence, so it goes on to
    // ScriptMessage::Check.
    return count == 0 && resultCode != ResultCode::Success && resultCode != ResultCode::Timeout;
}

} // namespace

// The reader is kept by reference and must outlive the runner.
ScriptRunner::ScriptRunner(ScriptReader& reader, SendFrame send, QObject* parent)
    : QObject(parent), reader_(reader), send_(std::move(send)), framing_(reader.framing()),
      delayTimer_(std::make_unique<QTimer>()), clock_([] { return QTime::currentTime(); })
{
    // One shot per step: ContinueLoop arms the timer again when the following step is due.
    delayTimer_->setSingleShot(true);
    connect(delayTimer_.get(), &QTimer::timeout, this, [this] {
        if (looping_ && !closed_)
            LoopStep();
    });
}

// Defined here because the header only forward-declares QFile and QTimer, and unique_ptr needs the
// complete types to delete them.
ScriptRunner::~ScriptRunner() = default;

bool ScriptRunner::logOpen() const
{
    return log_ && log_->isOpen();
}

void ScriptRunner::Open(const Options& options)
{
    // Copied again, as the reader's framing may have been set since construction.
    framing_ = reader_.framing();
    showHex_ = options.showHex;
    displayWanted_ = options.display;
    loopCount_ = options.loopCount;
    stepDelay_ = options.stepDelay;
    logFileName_ = options.logFileName;
    reader_.Rewind();
    // Marks entry_ as read but not yet sent. Next and StartLoop use it up instead of reading on,
    // which would skip the first entry.
    firstStep_ = true;
    passedCount_ = failedCount_ = passCounter_ = 0;
    looping_ = waitingReply_ = closed_ = false;
    passNumber_ = 1;
    lastEntryNumber_ = 0;
    inLength_ = 0;
    display_ = Display{};
    ReadNext(true);
    if (entry_.result == StepResult::ParseError && entry_.errorText.isEmpty())
        entry_.errorText = QStringLiteral("No Entry In Script"); // an end line before any entry
    ShowEntry();
    ShowButtons();
    emit changed();
}

// Any outcome other than Entry, the end of a pass included, becomes ParseError, so callers need to
// test just entry_.result. The old reply and status are cleared with it, as they belong to the
// previous step.
void ScriptRunner::ReadNext(bool first)
{
    ScriptEntry e;
    const ScriptReader::Outcome outcome = reader_.ReadEntry(first, e);
    entry_ = std::move(e);
    if (outcome != ScriptReader::Outcome::Entry)
        entry_.result = StepResult::ParseError;
    inLength_ = 0;
    display_.inputString.clear();
    display_.status.clear();
}

// Does nothing while a reply is outstanding, because that reply is still to be compared with
// entry_.
void ScriptRunner::Next()
{
    if (waitingReply_ || closed_)
        return;
    if (firstStep_)
        firstStep_ = false; // the entry read when the run opened
    else
        ReadNext(false);
    // Nothing was sent, so no reply will carry a loop forward; it has to be continued from here.
    // Outside a loop ContinueLoop returns at once.
    if (entry_.result == StepResult::ParseError) {
        Report(StepResult::ParseError);
        ShowEntry();
        ShowButtons();
        emit changed();
        ContinueLoop(true);
        return;
    }
    SendStep();
    ShowEntry();
    ShowButtons();
    emit changed();
}

void ScriptRunner::SendStep()
{
    // Changes the outgoing frame in place before the send, so the output text made afterwards
    // shows the bytes as sent.
    if (entry_.control == ScriptControl::BadChecksum)
        framing_.CorruptCheck(entry_.outFrame.data(), entry_.outLength);
    inLength_ = 0;
    // Set before the call because the callback may hand the reply back from inside send_, and
    // ReplyArrived drops replies nobody waits for.
    waitingReply_ = true;
    ++sending_;
    const int refused = send_ ? send_(entry_.outFrame.data(), entry_.outLength) : ResultCode::NotConnected;
    --sending_;
    // If the reply already came during the call, the step has been reported, and waitingReply_ is
    // false; the test prevents a second report.
    if (refused != 0 && waitingReply_) {
        // Never queued: no reply will come.
        waitingReply_ = false;
        Report(StepResult::LinkError, ResultText(refused));
        if (looping_)
            EndLoop();
    }
}

// Completes the step in progress. A reply with no step waiting, such as a second one or one after
// Close, is dropped.
void ScriptRunner::ReplyArrived(int resultCode, const uint8_t* bytes, int count)
{
    if (!waitingReply_ || closed_)
        return;
    // Keeps the copy below within the room of a frame, and turns a negative count into an empty
    // reply.
    count = std::clamp(count, 0, ScriptEntry::kFrameRoom);
    // On modbus/TCP the library appends a CRC that the expected reply lacks.
    inLength_ = framing_.ReplyBody(bytes, count);
    if (inLength_ > 0)
        std::copy_n(bytes, inLength_, inFrame_.begin());
    // Cleared before anything is reported, so that a listener on the signals can already call
    // Next.
    waitingReply_ = false;
    ShowInput();
    if (LinkFailed(resultCode, count)) {
        // The link is gone: the steps after this one would fail the same way.
        Report(StepResult::LinkError, ResultText(resultCode));
        if (looping_)
            EndLoop();
        emit changed();
        return;
    }
    // The check gets the reply with its full count; the shortened inLength_ serves the display.
    Report(ScriptMessage::Check(entry_, framing_, bytes, count));
    emit changed();
    ContinueLoop(sending_ > 0);
}

// Picks one of three ways on. With no delay and less than 5 ms into a LoopStep turn, a flag asks
// that turn for another step. With a delay, or when deferred, the timer is used: a delay of 2000
// waits 2000 ms, a delay of 0 waits for the next event loop turn. Otherwise, as for a reply
// arriving from the event loop with no delay, LoopStep is called directly.
void ScriptRunner::ContinueLoop(bool deferred)
{
    if (!looping_ || closed_)
        return;
    if (stepDelay_ <= 0 && inLoopStep_ &&
        std::chrono::steady_clock::now() - turnStart_ < std::chrono::milliseconds(5)) {
        continueNow_ = true;
        return;
    }
    if (stepDelay_ > 0 || deferred) {
        // A step that sent nothing, or a reply handed back while sending, goes
        // on from the event loop, never by recursion.
        delayTimer_->start(std::max(stepDelay_, 0));
        return;
    }
    LoopStep();
}

void ScriptRunner::LoopStep()
{
    // Reached when a step is asked for while one is still running further up the stack; the
    // request becomes another round of the loop below.
    if (inLoopStep_) {
        continueNow_ = true;
        return;
    }
    inLoopStep_ = true;
    turnStart_ = std::chrono::steady_clock::now();
    do {
        // Cleared before the step, since the step itself may set it again through ContinueLoop.
        continueNow_ = false;
        LoopStepOnce();
    } while (continueNow_ && looping_ && !closed_);
    inLoopStep_ = false;
}

void ScriptRunner::LoopStepOnce()
{
    if (!looping_ || closed_)
        return;
    // A counted loop reads with first set so that the end of a pass is returned instead of stepped
    // over. With a count of 2, the first end makes passCounter_ 1 and Next starts again at the
    // top; the second makes it 2 and stops the loop. An endless loop goes straight to Next.
    if (loopCount_ > 0) {
        ScriptEntry e;
        const ScriptReader::Outcome outcome = reader_.ReadEntry(true, e);
        // entry_ is replaced only if the pass goes on, so after the last pass the last step stays
        // on show.
        if (outcome != ScriptReader::Outcome::EndOfPass) {
            entry_ = std::move(e);
            inLength_ = 0;
            display_.inputString.clear();
            display_.status.clear();
            if (outcome == ScriptReader::Outcome::Entry) {
                SendStep();
            } else {
                entry_.result = StepResult::ParseError;
                Report(StepResult::ParseError);
            }
            ShowEntry();
            ShowButtons();
            emit changed();
            if (outcome != ScriptReader::Outcome::Entry)
                ContinueLoop(true);
            return;
        }
        if (++passCounter_ >= loopCount_) {
            Stop();
            return;
        }
    }
    Next();
}

// Besides filling the settings, this zeroes the passed and failed counts; StartLoop leaves them
// alone. A loop count of 0 is shown as continuous.
ScriptRunner::LoopSettings ScriptRunner::OpenLoopControl()
{
    passedCount_ = failedCount_ = 0;
    LoopSettings s;
    s.logErrors = !logFileName_.isEmpty();
    s.logFile = logFileName_;
    s.continuous = loopCount_ == 0;
    s.count = loopCount_;
    s.delayOn = stepDelay_ > 0;
    s.delay = stepDelay_;
    return s;
}

bool ScriptRunner::StartLoop(const LoopSettings& s)
{
    // Reports success, so the caller shows no file error for a runner that is already closed.
    if (closed_)
        return true;
    bool logOk = true;
    if (s.logErrors) {
        // A log already open under the same name is kept and written on; otherwise the file is
        // opened anew and its old content is lost.
        if (!(logOpen() && s.logFile == logFileName_)) {
            log_.reset();
            logFileName_ = s.logFile;
            auto file = std::make_unique<QFile>(logFileName_);
            if (file->open(QIODevice::WriteOnly | QIODevice::Truncate))
                log_ = std::move(file);
            else
                logOk = false;
        }
    } else {
        logFileName_.clear();
        log_.reset();
    }
    passNumber_ = 1;
    lastEntryNumber_ = 0;
    // A count of 0 or less becomes 0 even without continuous set, and 0 loops without end.
    loopCount_ = s.continuous ? 0 : std::max(s.count, 0);
    stepDelay_ = s.delayOn ? std::max(s.delay, 0) : 0;
    looping_ = true;
    // With a reply still outstanding from a single step, nothing is sent here; setting looping_ is
    // enough, as ReplyArrived then carries the loop on.
    if (!waitingReply_) {
        passCounter_ = 0;
        if (firstStep_)
            firstStep_ = false; // a loop before "Begin" starts with the first entry
        else
            ReadNext(false);
        if (entry_.result == StepResult::ParseError)
            Report(StepResult::ParseError);
        else
            SendStep();
        ShowEntry();
    }
    ShowButtons();
    emit changed();
    // An entry that failed to parse sent nothing, so the loop needs this push to reach the next
    // one.
    if (entry_.result == StepResult::ParseError && !waitingReply_)
        ContinueLoop(true);
    return logOk;
}

// Does not cancel a request under way: its reply is still judged and reported, and Next stays
// without effect until then.
void ScriptRunner::Stop()
{
    if (!looping_)
        return;
    EndLoop();
    if (!waitingReply_)
        ShowEntry();
    emit changed();
}

// Common end for Stop and for link failures. The labels are emptied but the counts stay readable.
// looping_ must be false before ShowButtons, which derives the button texts from it.
void ScriptRunner::EndLoop()
{
    looping_ = false;
    delayTimer_->stop();
    display_.passedLabel.clear();
    display_.failedLabel.clear();
    ShowButtons();
    emit loopEnded();
}

// Emits no loopEnded. The loop count, delay and log name are kept for the caller to read back, and
// steps stay blocked until Open is called again.
void ScriptRunner::Close()
{
    closed_ = true;
    looping_ = false;
    delayTimer_->stop();
    log_.reset();
}

// Every step's outcome passes through here, whether it was sent or not. The order matters: status
// text and counts first, then the record built from them, then the signal.
void ScriptRunner::Report(StepResult result, const QString& detail)
{
    entry_.result = result;
    QByteArray status = kCrLf + entry_.description + kCrLf;
    QString reason;
    if (result == StepResult::Passed) {
        status += "     TEST -- PASSED!";
        ++passedCount_;
    } else {
        switch (result) {
        case StepResult::ParseError: reason = QStringLiteral("PARSING ERROR--") + entry_.errorText; break;
        case StepResult::UnexpectedResponse: reason = QStringLiteral("UNEXPECTED RESPONSE"); break;
        case StepResult::LinkError: reason = QStringLiteral("LINK ERROR--") + detail; break;
        case StepResult::Passed: break;
        }
        status += "     TEST -- FAILED!" + kCrLf + "     (" + reason.toLatin1() + ")";
        ++failedCount_;
    }
    display_.status = status;
    if (looping_) {
        display_.passedLabel = QStringLiteral("Passed: %1").arg(passedCount_);
        display_.failedLabel = QStringLiteral("Failed: %1").arg(failedCount_);
    }
    Step step;
    step.entryNumber = reader_.EntryNumber();
    // A step whose line is not below the last one began a new pass.
    if (lastEntryNumber_ > 0 && reader_.EntryNumber() <= lastEntryNumber_)
        ++passNumber_;
    // Equal numbers count as a new pass too, so a script with a single entry advances: entry
    // numbers 3, 5, 3, 3 are reported as passes 1, 1, 2, 3.
    lastEntryNumber_ = reader_.EntryNumber();
    step.pass = passNumber_;
    step.description = entry_.description;
    step.result = result;
    step.reason = reason;
    if (result != StepResult::Passed) {
        // LogRecord takes most of its texts from display_, which may still hold the previous
        // entry, as callers refresh it after SendStep returns. Forced, because a headless run
        // otherwise leaves these texts unmade.
        ShowEntry(true); // the record describes this very step
        if (!displayWanted_)
            ShowInput(true);
        step.record = LogRecord();
        if (logOpen()) {
            log_->write(step.record);
            // Flushed per record, so earlier failures do not sit in the file's buffer while a long
            // loop runs.
            log_->flush();
        }
    }
    emit stepReported(step);
}

// Takes the numbers from entry_ and the rest from display_, so both must describe the same step.
// Long texts are cut: 9 characters of control code, 999 bytes of the actual reply and 499 of the
// other data and frame lines.
QByteArray ScriptRunner::LogRecord() const
{
    const ScriptEntry& e = entry_;
    QByteArray r = clock_().toString(QStringLiteral("HH:mm:ss")).toLatin1() + kCrLf;
    r += display_.status + kCrLf;
    r +=
        "Script Entry: Node = " + QByteArray::number(e.node) + "   Function = " + QByteArray::number(e.function) + "  ";
    if (e.function == 8)
        r += "SubFunction = " + QByteArray::number(e.subfunction) + "   ";
    else
        r += "Address = " + QByteArray::number(e.address) + "   ";
    if (ShowsQuantity(e.function))
        r += "Quantity = " + QByteArray::number(e.quantity);
    r += kCrLf;
    r += "Control Code = " + display_.controlCode.toLatin1().left(9) + kCrLf;
    r += "Command Data = " + display_.data.left(499) + kCrLf;
    r += "Expected Data = " + display_.expected.left(499) + kCrLf;
    r += "Output Buffer = " + display_.outputString.left(499) + kCrLf;
    r += "Expected Rcv Buffer = " + display_.expectedString.left(499) + kCrLf;
    r += "  Actual Rcv Buffer = " + display_.inputString.left(999) + "\r\n\n";
    return r;
}

// Without binary framing the bytes are shown as the characters they are, and showHex_ has no
// effect.
QByteArray ScriptRunner::FrameText(const uint8_t* bytes, int count) const
{
    if (!framing_.Binary())
        return QByteArray(reinterpret_cast<const char*>(bytes), count);
    return showHex_ ? ScriptMessage::HexList(bytes, count) : ScriptMessage::DecimalList(bytes, count);
}

// Turns entry_ into the dialog's texts. Without a display it does nothing unless forced, which
// saves the formatting on steps that pass.
void ScriptRunner::ShowEntry(bool force)
{
    if (!displayWanted_ && !force)
        return;
    const ScriptEntry& e = entry_;
    Display& d = display_;
    d.title = QStringLiteral("Test Script (Entry #%1)").arg(reader_.EntryNumber());
    d.description = e.description;
    d.node = QString::number(e.node);
    d.function = QString::number(e.function);
    d.addressLabel = e.function == 8 ? QStringLiteral("SubFunc") : QStringLiteral("Address");
    if (e.function == 8)
        d.address = QString::number(e.subfunction);
    else if (e.function == 17)
        d.address.clear();
    else
        d.address = QString::number(e.address);
    d.quantity = ShowsQuantity(e.function) ? QString::number(e.quantity) : QString();
    d.data = Joined(e.dataFields);
    switch (e.control) {
    case ScriptControl::NoResponse:
        d.controlCode = QStringLiteral("R");
        d.expected = "No Response Expected";
        break;
    case ScriptControl::BadChecksum:
        d.controlCode = QStringLiteral("C");
        d.expected = "No Response Expected";
        break;
    case ScriptControl::LengthOnly:
        d.controlCode = QStringLiteral("D");
        d.expected = "Ignore Actual Data (Confirm Quantity Only)";
        break;
    case ScriptControl::Exception1:
    case ScriptControl::Exception2:
    case ScriptControl::Exception3:
    case ScriptControl::Exception4:
    case ScriptControl::Exception6: {
        // Relies on Exception1 to Exception4 being consecutive: Exception3 gives 1 + 2 = 3, shown
        // as "E03". Exception6 does not follow on from them and is set by hand.
        const int code =
            e.control == ScriptControl::Exception6 ? 6 : 1 + int(e.control) - int(ScriptControl::Exception1);
        d.controlCode = QStringLiteral("E0%1").arg(code);
        d.expected = "Exception 0" + QByteArray::number(code) + " Response";
        break;
    }
    case ScriptControl::Compare:
        // QString::arg has no escape for a percent sign, so the first one stays and "%1" is
        // replaced: a tolerance of 5 gives "%5".
        d.controlCode = e.tolerance != 0 ? QStringLiteral("%%1").arg(e.tolerance) : QString();
        d.expected = Joined(e.expectedFields);
        break;
    case ScriptControl::None: d.controlCode = QStringLiteral("??"); break; // the Expected box keeps its text
    }
    d.outputString = FrameText(e.outFrame.data(), e.outLength);
    d.expectedString = FrameText(e.expectedFrame.data(), e.expectedLength);
}

void ScriptRunner::ShowInput(bool force)
{
    if (!displayWanted_ && !force)
        return;
    display_.inputString = FrameText(inFrame_.data(), inLength_);
}

// Call after firstStep_ or looping_ changes. nextEnabled affects the button alone; Next itself
// must keep working in a loop, because LoopStepOnce calls it.
void ScriptRunner::ShowButtons()
{
    display_.nextText = firstStep_ ? QStringLiteral("Begin") : QStringLiteral("Next");
    display_.loopText = looping_ ? QStringLiteral("Stop") : QStringLiteral("Loop");
    display_.nextEnabled = !looping_;
}
