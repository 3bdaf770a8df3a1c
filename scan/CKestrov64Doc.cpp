/*
 * Connects one window's polling, traffic and automation to the application's link. Requests go out
 * stamped with the document's owner id; replies return through HandleReply when the link owned the
 * record and HandleEmbeddedReply when a view owns it, and the request kind decides who takes them.
 * Views are told by updateViews hints and then read the state themselves. The constructor
 * registers the document with the application, and Retire undoes that once, on closing or at the
 * latest in the destructor.
 */
#include "scan/CKestrov64Doc.h"

#include "scan/CAppCore.h"
#include "scan/RequestKind.h"
#include "link/ResultText.h"
#include "scan/IFormItems.h"

#include <chrono>
#include <algorithm>

namespace {
// Shared by all documents and read in the constructor, so setting it later does not change
// existing ones. While it is null, a document gets no form items from here.
CKestrov64Doc::FormItemsMaker formItemsMaker = nullptr;
} // namespace

void CKestrov64Doc::SetFormItemsMaker(FormItemsMaker maker)
{
    formItemsMaker = maker;
}

CKestrov64Doc::CKestrov64Doc(CAppCore& app, QObject* parent) : QObject(parent), app_(app)
{
    // Taken before anything is sent or registered: the link finds this document's records by this
    // id, and Retire withdraws by it.
    ownerId = app.NextOwnerId();
    poll_.EditRequest().ownerId = ownerId;
    poll_.EditRequest().kind = RequestKind::ScanPoll;
    ApplyDisplay(app.displayDefaults);
    isForm = app.formMode;
    if (formItemsMaker)
        form_.SetItems(formItemsMaker());
    // Comes last because it emits documentAdded, whose slots may use the document at once.
    app.AddDocument(this, this);
}

CKestrov64Doc::~CKestrov64Doc()
{
    Retire();
}

void CKestrov64Doc::Retire()
{
    if (retired_)
        return;
    // Set before the withdrawal, so that a nested call, or the destructor after a window close,
    // returns at once instead of removing the document twice.
    retired_ = true;
    // Take every record of ours out of the link before going away: the ones
    // handed over come back and go with this; a view's own records stay with
    // the view.
    app_.WithdrawRequests(ownerId);
    app_.RemoveDocument(this, this);
}

void CKestrov64Doc::InitNew(const QString& frameworkTitle)
{
    baseTitle = frameworkTitle;
    // With no last connection the poll keeps the name it has.
    if (const QByteArray last = app_.LastConnectionName(); !last.isEmpty())
        poll_.SetConnectionName(last);
    UpdateTitle();
}

void CKestrov64Doc::ConnectionOpened(const QByteArray& name)
{
    if (poll_.TakeConnection(name))
        UpdateTitle();
}

void CKestrov64Doc::ConnectionClosed()
{
    // The link dropped whatever automation request was on the connection:
    // nothing is in flight any more, and the next service step says 266.
    automation_.ConnectionClosed();
    // Sent while the poll still has its connection name, which DropConnection takes away next.
    // Hint 1 also makes the view clear its outstanding flag, so a poll that was out when the link
    // closed does not block PollStep.
    ShowNotConnected();
    poll_.DropConnection();
    UpdateTitle();
}

void CKestrov64Doc::ShowNotConnected()
{
    // Only the result changes; the rest of the request stays as the last reply left it.
    poll_.EditRequest().result = ResultCode::NotConnected;
    emit updateViews(HintNewData);
}

void CKestrov64Doc::SetModified(bool modified)
{
    // Setting the same state again emits nothing, so a window that mirrors the flag back cannot
    // start a loop.
    if (modified_ == modified)
        return;
    modified_ = modified;
    emit modifiedChanged(modified);
}

void CKestrov64Doc::SetBaseTitle(const QString& fileTitle)
{
    baseTitle = fileTitle;
    UpdateTitle();
}

void CKestrov64Doc::UpdateTitle()
{
    // A form shows its base title alone. For a scan window with base title Poll1, the connection
    // Line1 gives "Poll1 (Line1)", and an empty name gives "Poll1 (Not Connected)".
    if (isForm)
        title = baseTitle;
    else if (poll_.ConnectionName().isEmpty())
        title = baseTitle + QStringLiteral(" (Not Connected)");
    else
        title = baseTitle + QStringLiteral(" (") + QString::fromLatin1(poll_.ConnectionName()) + QStringLiteral(")");
    emit titleChanged(title);
}

Submitted CKestrov64Doc::QueueRequest(std::unique_ptr<CModbusMsg> request)
{
    if (!app_.IsConnectionOpen(poll_.ConnectionName())) {
        request->result = ResultCode::NotConnected;
        return {SubmitOutcome::Refused, std::move(request)};
    }
    request->ownerId = ownerId;
    // Read now because the record is moved away by the submit and can't be looked at afterwards.
    const bool transparent = request->isTransparent != 0;
    Submitted submitted = app_.SubmitRequest(std::move(request));
    // Transparent requests are left out here and in both reply handlers, so the poll and response
    // counters cover the same kind of request.
    if (submitted.outcome == SubmitOutcome::Queued && !transparent)
        poll_.CountPoll();
    return submitted;
}

// Works as QueueRequest does, but passes on a reference: the record stays the caller's, so its
// flag can still be read after the submit, and the caller must keep it alive while it is queued.
SubmitOutcome CKestrov64Doc::QueueEmbedded(CModbusMsg& request)
{
    if (!app_.IsConnectionOpen(poll_.ConnectionName())) {
        request.result = ResultCode::NotConnected;
        return SubmitOutcome::Refused;
    }
    request.ownerId = ownerId;
    const SubmitOutcome outcome = app_.SubmitEmbedded(request);
    if (outcome == SubmitOutcome::Queued && !request.isTransparent)
        poll_.CountPoll();
    return outcome;
}

namespace {
int64_t NowMs()
{
    // The steady clock does not jump when the time of day is set. Its start is arbitrary, so only
    // differences between two results mean anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Owns the record from here on: it is freed in its case, passed on to the automation service, or
// dropped at return for a kind not listed.
void CKestrov64Doc::HandleReply(std::unique_ptr<CModbusMsg> request)
{
    if (!request->isTransparent && request->result == 0)
        poll_.CountResponse();
    switch (request->kind) {
    case RequestKind::ScanPoll:
        poll_.Pace().Reply(NowMs(), poll_.ScanRate());
        // The poll may have been edited while its copy was out. Copying the old reply then would
        // show words of the former range under the new definition, so only the result is set.
        if (request->SameRequest(poll_.Request()))
            poll_.EditRequest().CopyFrom(*request);
        else
            poll_.EditRequest().result = ResultCode::InvalidResponse; // definition changed meanwhile
        request.reset();
        emit updateViews(HintNewData);
        break;
    case RequestKind::Automation: HandleAutomationReply(std::move(request)); break;
    // A form item reply is first noted with its time in the poll definition, then shares the
    // routing and hint of a trend sample.
    case RequestKind::FormItem: poll_.FormItemReply(*request, NowMs()); [[fallthrough]];
    case RequestKind::TrendSample:
        RouteFormReply(*request);
        request.reset();
        emit updateViews(HintNewData);
        break;
    default: break;
    }
}

// The record belongs to the view that sent it, so nothing is copied or freed here; the hint tells
// the views to look at their own records.
void CKestrov64Doc::HandleEmbeddedReply(CModbusMsg& request)
{
    if (!request.isTransparent && request.result == 0)
        poll_.CountResponse();
    switch (request.kind) {
    case RequestKind::ViewWrite: emit updateViews(HintWriteReply); break;
    case RequestKind::UserCommand: emit updateViews(HintUserCommandReply); break;
    case RequestKind::ScriptStep: emit updateViews(HintScriptReply); break;
    default: break;
    }
}

// --- automation: the service does the work -----------------------------------

int16_t CKestrov64Doc::CreatePollRequest(int16_t node, int32_t address, int16_t length)
{
    return automation_.CreatePollRequest(node, address, length);
}

int16_t CKestrov64Doc::CreatePollRequest2(int16_t node, int16_t function, int16_t address, int16_t length)
{
    return automation_.CreatePollRequest2(node, function, address, length);
}

int16_t CKestrov64Doc::ModifyPollRequest(int16_t id, int16_t node, int32_t address, int16_t length)
{
    return automation_.ModifyPollRequest(id, node, address, length);
}

int16_t CKestrov64Doc::DeletePollRequest(int16_t id)
{
    return automation_.DeletePollRequest(id);
}

int16_t CKestrov64Doc::ReadValue(int16_t id, int16_t index, int16_t& value) const
{
    return automation_.ReadValue(id, index, value);
}

int16_t CKestrov64Doc::ReadFloat(int16_t id, int16_t index, float& value) const
{
    return automation_.ReadFloat(id, index, value);
}

int16_t CKestrov64Doc::ReadWSFloat(int16_t id, int16_t index, float& value) const
{
    return automation_.ReadWSFloat(id, index, value);
}

const CModbusMsg* CKestrov64Doc::PollRequest(int16_t id) const
{
    return automation_.FindPollRequest(id);
}

int16_t CKestrov64Doc::WriteWords(int16_t id, int16_t index, const std::vector<uint16_t>& words)
{
    return automation_.WriteWords(id, index, words);
}

int16_t CKestrov64Doc::WriteValue(int16_t id, int16_t index, int16_t value)
{
    return automation_.WriteValue(id, index, value);
}

int16_t CKestrov64Doc::WriteFloat(int16_t id, int16_t index, float value)
{
    return automation_.WriteFloat(id, index, value);
}

int16_t CKestrov64Doc::WriteWSFloat(int16_t id, int16_t index, float value)
{
    return automation_.WriteWSFloat(id, index, value);
}

int32_t CKestrov64Doc::SetScanRate(int32_t milliseconds)
{
    return app_.SetAutomationScanRate(milliseconds);
}

void CKestrov64Doc::ServiceStep()
{
    automation_.ServiceStep();
}

void CKestrov64Doc::ServiceAll(CAppCore& app)
{
    // A step may close a document (a reply handler can): walk a copy and
    // skip the ones gone meanwhile.
    const std::vector<CKestrov64Doc*> docs = app.documents;
    // The search compares pointers only, so a deleted document is never dereferenced. One added
    // during the walk is not in the copy and waits for the next call.
    for (CKestrov64Doc* doc : docs)
        if (std::find(app.documents.begin(), app.documents.end(), doc) != app.documents.end())
            doc->ServiceStep();
}

bool CKestrov64Doc::MapAddress(int32_t address, uint8_t& function, uint16_t& start)
{
    return AutomationService::MapAddress(address, function, start);
}

void CKestrov64Doc::HandleAutomationReply(std::unique_ptr<CModbusMsg> reply)
{
    automation_.HandleReply(std::move(reply));
}

void CKestrov64Doc::RouteFormReply(const CModbusMsg& reply)
{
    // A document without form items ignores the reply.
    if (IFormItems* items = form_.Items())
        items->RouteReply(reply);
}

void CKestrov64Doc::AddTraffic(const uint16_t* words, int count)
{
    // No shift is signalled while the ring reports that nothing moved.
    if (const int moved = traffic_.Add(words, count); moved > 0)
        emit trafficShifted(moved);
}

void CKestrov64Doc::AddFrames(const std::vector<LinkFrame>& added)
{
    traffic_.AddFrames(added);
}

void CKestrov64Doc::ResetCounters()
{
    poll_.ResetCounters();
    traffic_.Clear();
    // Emitted after both resets, so views redraw from the cleared state.
    emit updateViews(HintCountersReset);
}

void CKestrov64Doc::PollStep(bool& outstanding)
{
    if (outstanding)
        return;
    if (!app_.IsConnectionOpen(poll_.ConnectionName())) {
        poll_.EditRequest().result = ResultCode::NotConnected;
        outstanding = false;
        return;
    }
    // The link gets a copy, so the definition can be edited while the poll is out; HandleReply
    // compares the two when it returns.
    auto request = std::make_unique<CModbusMsg>(poll_.Request());
    request->kind = RequestKind::ScanPoll;
    request->ownerId = ownerId;
    request->connectionName = poll_.ConnectionName();
    // A refused one goes with the result; a finished one has been handled.
    if (app_.SubmitRequest(std::move(request)).outcome == SubmitOutcome::Queued) {
        poll_.CountPoll();
        outstanding = true;
    } else {
        // A request finished within SubmitRequest has already sent its hint 1, and a refused one
        // gets no reply. A flag left true would stop every later tick.
        outstanding = false;
    }
}
