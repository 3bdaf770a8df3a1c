#include "scan/CKestrov64Doc.h"

#include "link/CAppCore.h"
#include "link/RequestKind.h"
#include "link/ResultText.h"

#include <algorithm>

CKestrov64Doc::CKestrov64Doc(CAppCore& app, QObject* parent)
    : QObject(parent), trafficData(trafficSize, 0), trafficDirection(trafficSize, 0),
      captureAverages(kCaptureWords, 0.0f), app_(app)
{
    ownerId = app.NextOwnerId();
    scanRequest.ownerId = ownerId;
    scanRequest.kind = RequestKind::ScanPoll;
    ApplyDisplay(app.displayDefaults);
    isForm = app.formMode;
    lastCaptureTime = QDateTime::currentDateTime();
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
    retired_ = true;
    // Take every record of ours out of the link before going away. The link
    // owned the poll-like ones while they were queued, so they are ours to
    // free now; a view's own records stay with the view.
    for (CModbusMsg* r : app_.WithdrawRequests(ownerId))
        if (CLinkHub::IsLinkOwned(r->kind))
            delete r;
    app_.RemoveDocument(this, this);
}

void CKestrov64Doc::InitNew(const QString& frameworkTitle)
{
    baseTitle = frameworkTitle;
    if (const QByteArray last = app_.LastConnectionName(); !last.isEmpty())
        connectionName = last;
    UpdateTitle();
}

void CKestrov64Doc::ConnectionOpened(const QByteArray& name)
{
    if (!connectionName.isEmpty())
        return;
    connectionName = name;
    UpdateTitle();
}

void CKestrov64Doc::ConnectionClosed()
{
    ShowNotConnected();
    connectionName.clear();
    UpdateTitle();
}

void CKestrov64Doc::ShowNotConnected()
{
    scanRequest.result = ResultCode::NotConnected;
    emit updateViews(HintNewData);
}

void CKestrov64Doc::SetModified(bool modified)
{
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
    if (isForm)
        title = baseTitle;
    else if (connectionName.isEmpty())
        title = baseTitle + QStringLiteral(" (Not Connected)");
    else
        title = baseTitle + QStringLiteral(" (") + QString::fromLatin1(connectionName) + QStringLiteral(")");
    emit titleChanged(title);
}

SubmitOutcome CKestrov64Doc::QueueRequest(CModbusMsg* request)
{
    if (!app_.IsConnectionOpen(connectionName)) {
        request->result = ResultCode::NotConnected;
        return SubmitOutcome::Refused;
    }
    request->ownerId = ownerId;
    const bool transparent = request->isTransparent != 0;
    const SubmitOutcome outcome = app_.SubmitRequest(request);
    if (outcome == SubmitOutcome::Queued && !transparent)
        ++pollCount;
    return outcome;
}

bool CKestrov64Doc::MatchesScanRequest(const CModbusMsg& r) const
{
    const CModbusMsg& s = scanRequest;
    return r.ownerId == s.ownerId && r.kind == s.kind && r.node == s.node && r.function == s.function &&
           r.address == s.address && r.quantity == s.quantity;
}

void CKestrov64Doc::HandleReply(CModbusMsg* request)
{
    if (!request->isTransparent && request->result == 0)
        ++responseCount;
    switch (request->kind) {
    case RequestKind::ScanPoll:
        if (MatchesScanRequest(*request))
            scanRequest.CopyFrom(*request);
        else
            scanRequest.result = ResultCode::InvalidResponse; // definition changed meanwhile
        delete request;
        emit updateViews(HintNewData);
        break;
    case RequestKind::ViewWrite: emit updateViews(HintWriteReply); break;
    case RequestKind::UserCommand: emit updateViews(HintUserCommandReply); break;
    case RequestKind::ScriptStep: emit updateViews(HintScriptReply); break;
    case RequestKind::Automation: HandleAutomationReply(request); break;
    case RequestKind::FormItem:
    case RequestKind::TrendSample:
        RouteFormReply(request);
        delete request;
        emit updateViews(HintNewData);
        break;
    default: break; // not a kind we know: not ours to free
    }
}

void CKestrov64Doc::HandleAutomationReply(CModbusMsg* reply)
{
    delete reply;
}

void CKestrov64Doc::RouteFormReply(CModbusMsg*) {}

void CKestrov64Doc::AddTraffic(const uint16_t* words, int count)
{
    if (trafficData.empty() || trafficDirection.empty() || count <= 0)
        return;
    const int lengthBefore = TrafficLength();
    // Word by word in effect, but in runs up to the end of the ring: this is
    // on every reply's path and the plain loops vectorise.
    int i = 0;
    while (i < count) {
        const int run = std::min(count - i, trafficSize - trafficNext);
        uint8_t* data = trafficData.data() + trafficNext;
        uint8_t* direction = trafficDirection.data() + trafficNext;
        for (int j = 0; j < run; ++j) {
            data[j] = static_cast<uint8_t>(words[i + j] & 0xFF);
            direction[j] = static_cast<uint8_t>(words[i + j] >> 8);
        }
        trafficLast = trafficNext + run - 1;
        trafficNext += run;
        i += run;
        if (trafficNext >= trafficSize) {
            trafficNext = 0;
            trafficWrapped = 1;
        }
    }
    if (trafficWrapped)
        trafficOldest = trafficNext;
    // Every byte beyond what the ring could take pushed the oldest one out
    // (also when one call brings more than a whole ring); never more than count.
    const int64_t moved = int64_t{lengthBefore} + count - TrafficLength();
    if (moved > 0)
        emit trafficShifted(static_cast<int>(moved));
}

void CKestrov64Doc::AddFrames(const std::vector<LinkFrame>& added)
{
    frames.Add(added);
}

int CKestrov64Doc::TrafficLength() const
{
    return trafficWrapped ? trafficSize : trafficNext;
}

int CKestrov64Doc::RingIndex(int k) const
{
    return trafficWrapped ? (trafficOldest + k) % trafficSize : k;
}

uint8_t CKestrov64Doc::TrafficByte(int k) const
{
    return trafficData[static_cast<size_t>(RingIndex(k))];
}

uint8_t CKestrov64Doc::TrafficDir(int k) const
{
    return trafficDirection[static_cast<size_t>(RingIndex(k))];
}

void CKestrov64Doc::ResetCounters()
{
    pollCount = 0;
    responseCount = 0;
    std::fill(trafficData.begin(), trafficData.end(), 0);
    std::fill(trafficDirection.begin(), trafficDirection.end(), 0);
    trafficNext = trafficOldest = trafficLast = trafficWrapped = 0;
    frames.Clear();
    emit updateViews(HintCountersReset);
}

void CKestrov64Doc::PollStep(bool& outstanding)
{
    if (outstanding)
        return;
    if (!app_.IsConnectionOpen(connectionName)) {
        scanRequest.result = ResultCode::NotConnected;
        outstanding = false;
        return;
    }
    auto request = std::make_unique<CModbusMsg>(scanRequest);
    request->kind = RequestKind::ScanPoll;
    request->ownerId = ownerId;
    request->connectionName = connectionName;
    switch (app_.SubmitRequest(request.get())) {
    case SubmitOutcome::Queued:
        ++pollCount;
        outstanding = true;
        request.release(); // the link has it until HandleReply
        break;
    case SubmitOutcome::Refused:
        outstanding = false; // request freed here
        break;
    case SubmitOutcome::Finished:
        outstanding = false;
        request.release(); // already handed back and freed by HandleReply
        break;
    }
}

void CKestrov64Doc::ApplyDisplay(const DisplayDefaults& d)
{
    displayFont = d.font;
    foregroundColor = d.foreground;
    backgroundColor = d.background;
    statusColor = d.status;
    showTraffic = d.showTraffic;
    hexAddresses = d.hexAddresses;
    displayFormat = d.displayFormat;
}

DisplayDefaults CKestrov64Doc::Display() const
{
    return {displayFont, foregroundColor, backgroundColor, statusColor, showTraffic, hexAddresses, displayFormat};
}
