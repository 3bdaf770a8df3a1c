#include "scan/CKestrov64Doc.h"

#include "scan/CAppCore.h"
#include "scan/RequestKind.h"
#include "link/ResultText.h"
#include "scan/IFormItems.h"

#include <algorithm>
#include <bit>

namespace {
CKestrov64Doc::FormItemsMaker formItemsMaker = nullptr;
} // namespace

void CKestrov64Doc::SetFormItemsMaker(FormItemsMaker maker)
{
    formItemsMaker = maker;
}

CKestrov64Doc::CKestrov64Doc(CAppCore& app, QObject* parent)
    : QObject(parent), trafficData(trafficSize, 0), trafficDirection(trafficSize, 0),
      captureAverages(kCaptureWords, 0.0f), app_(app)
{
    ownerId = app.NextOwnerId();
    scanRequest.ownerId = ownerId;
    scanRequest.kind = RequestKind::ScanPoll;
    ApplyDisplay(app.displayDefaults);
    isForm = app.formMode;
    if (formItemsMaker)
        formItems = formItemsMaker();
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
    // Take every record of ours out of the link before going away: the ones
    // handed over come back and go with this; a view's own records stay with
    // the view.
    app_.WithdrawRequests(ownerId);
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
    // The link dropped whatever automation request was on the connection:
    // nothing is in flight any more, and the next service step says 266.
    automationBusy = 0;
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

Submitted CKestrov64Doc::QueueRequest(std::unique_ptr<CModbusMsg> request)
{
    if (!app_.IsConnectionOpen(connectionName)) {
        request->result = ResultCode::NotConnected;
        return {SubmitOutcome::Refused, std::move(request)};
    }
    request->ownerId = ownerId;
    const bool transparent = request->isTransparent != 0;
    Submitted submitted = app_.SubmitRequest(std::move(request));
    if (submitted.outcome == SubmitOutcome::Queued && !transparent)
        ++pollCount;
    return submitted;
}

SubmitOutcome CKestrov64Doc::QueueEmbedded(CModbusMsg& request)
{
    if (!app_.IsConnectionOpen(connectionName)) {
        request.result = ResultCode::NotConnected;
        return SubmitOutcome::Refused;
    }
    request.ownerId = ownerId;
    const SubmitOutcome outcome = app_.SubmitEmbedded(request);
    if (outcome == SubmitOutcome::Queued && !request.isTransparent)
        ++pollCount;
    return outcome;
}

void CKestrov64Doc::HandleReply(std::unique_ptr<CModbusMsg> request)
{
    if (!request->isTransparent && request->result == 0)
        ++responseCount;
    switch (request->kind) {
    case RequestKind::ScanPoll:
        if (request->SameRequest(scanRequest))
            scanRequest.CopyFrom(*request);
        else
            scanRequest.result = ResultCode::InvalidResponse; // definition changed meanwhile
        request.reset();
        emit updateViews(HintNewData);
        break;
    case RequestKind::Automation: HandleAutomationReply(std::move(request)); break;
    case RequestKind::FormItem:
    case RequestKind::TrendSample:
        RouteFormReply(*request);
        request.reset();
        emit updateViews(HintNewData);
        break;
    default: break;
    }
}

void CKestrov64Doc::HandleEmbeddedReply(CModbusMsg& request)
{
    if (!request.isTransparent && request.result == 0)
        ++responseCount;
    switch (request.kind) {
    case RequestKind::ViewWrite: emit updateViews(HintWriteReply); break;
    case RequestKind::UserCommand: emit updateViews(HintUserCommandReply); break;
    case RequestKind::ScriptStep: emit updateViews(HintScriptReply); break;
    default: break;
    }
}

// --- automation ------------------------------------------------------------

namespace {

// Reply codes of the automation methods: result codes of the link, with
// their meanings for a client.
constexpr int16_t kDone = ResultCode::Success;
constexpr int16_t kNoRequest = ResultCode::SlaveException;
constexpr int16_t kOutOfRange = ResultCode::InvalidAddress;
constexpr int16_t kBadNode = ResultCode::InvalidSlaveId;
constexpr int16_t kBadLength = ResultCode::InvalidDataLength;
constexpr int16_t kWriteRefused = ResultCode::WriteFailure;

bool LengthOk(int16_t length)
{
    return length >= 0 && length <= CKestrov64Doc::kMaxAutomationLength;
}

} // namespace

bool CKestrov64Doc::MapAddress(int32_t address, uint8_t& function, uint16_t& start)
{
    int32_t base = 0;
    if (address <= 9999) {
        function = 1;
    } else if (address <= 19999) {
        function = 2;
        base = 10000;
    } else if (address <= 29999) {
        return false;
    } else if (address <= 39999) {
        function = 4;
        base = 30000;
    } else if (address <= 49999) {
        function = 3;
        base = 40000;
    } else {
        return false;
    }
    start = static_cast<uint16_t>(address - base);
    return true;
}

int16_t CKestrov64Doc::NextRequestId()
{
    // 1 ... 32767, -32768 ... -1, 1 ...: 0 is never an id, so it can mean failure.
    const int16_t old = nextRequestId;
    nextRequestId = old == -1 ? int16_t{1} : static_cast<int16_t>(static_cast<uint16_t>(old) + 1u);
    return nextRequestId;
}

CModbusMsg* CKestrov64Doc::FindPollRequest(int16_t id) const
{
    for (const auto& r : pollRequests)
        if (r->requestId == id)
            return r.get();
    return nullptr;
}

int16_t CKestrov64Doc::CreatePollRequest(int16_t node, int32_t address, int16_t length)
{
    uint8_t function = 0;
    uint16_t start = 0;
    if (!LengthOk(length) || !MapAddress(address, function, start))
        return 0;
    auto r = std::make_unique<CModbusMsg>();
    r->node = static_cast<uint8_t>(node);
    r->function = function;
    r->address = start;
    r->quantity = static_cast<uint16_t>(length);
    r->ownerId = ownerId;
    r->kind = RequestKind::Automation;
    r->requestId = NextRequestId();
    r->result = ResultCode::Uninitialized;
    pollRequests.push_back(std::move(r));
    return pollRequests.back()->requestId;
}

int16_t CKestrov64Doc::CreatePollRequest2(int16_t node, int16_t function, int16_t address, int16_t length)
{
    if (node > kMaxNode || !LengthOk(length))
        return 0;
    auto r = std::make_unique<CModbusMsg>();
    r->node = static_cast<uint8_t>(node);
    r->function = static_cast<uint8_t>(function);
    r->address = static_cast<uint16_t>(address);
    r->quantity = static_cast<uint16_t>(length);
    r->ownerId = ownerId;
    r->kind = RequestKind::Automation;
    r->requestId = NextRequestId();
    r->result = ResultCode::Uninitialized;
    pollRequests.push_back(std::move(r));
    return pollRequests.back()->requestId;
}

int16_t CKestrov64Doc::ModifyPollRequest(int16_t id, int16_t node, int32_t address, int16_t length)
{
    CModbusMsg* r = FindPollRequest(id);
    if (!r)
        return kNoRequest;
    if (node > kMaxNode)
        return kBadNode;
    if (!LengthOk(length))
        return kBadLength;
    uint8_t function = 0;
    uint16_t start = 0;
    if (!MapAddress(address, function, start))
        return kOutOfRange;
    r->node = static_cast<uint8_t>(node);
    r->function = function;
    r->address = start;
    r->quantity = static_cast<uint16_t>(length);
    r->result = ResultCode::Uninitialized;
    std::fill_n(r->data.begin(), CModbusMsg::kExchangeWords, uint16_t{0});
    return kDone;
}

int16_t CKestrov64Doc::DeletePollRequest(int16_t id)
{
    const auto it =
        std::find_if(pollRequests.begin(), pollRequests.end(), [id](const auto& r) { return r->requestId == id; });
    if (it == pollRequests.end())
        return kNoRequest;
    pollRequests.erase(it);
    return kDone;
}

int16_t CKestrov64Doc::ReadValue(int16_t id, int16_t index, int16_t& value) const
{
    const CModbusMsg* r = FindPollRequest(id);
    if (!r)
        return kNoRequest;
    if (index < 0 || index >= r->quantity)
        return kOutOfRange;
    value = static_cast<int16_t>(r->WordAt(index));
    return static_cast<int16_t>(r->result);
}

int16_t CKestrov64Doc::ReadFloatHalves(int16_t id, int16_t index, bool lowFirst, float& value) const
{
    const CModbusMsg* r = FindPollRequest(id);
    if (!r || r->function == 1 || r->function == 2)
        return kNoRequest;
    if (index < 0 || index + 1 >= r->quantity)
        return kOutOfRange;
    const uint32_t first = r->WordAt(index);
    const uint32_t second = r->WordAt(index + 1);
    value = std::bit_cast<float>(lowFirst ? (second << 16 | first) : (first << 16 | second));
    return static_cast<int16_t>(r->result);
}

int16_t CKestrov64Doc::ReadFloat(int16_t id, int16_t index, float& value) const
{
    return ReadFloatHalves(id, index, true, value);
}

int16_t CKestrov64Doc::ReadWSFloat(int16_t id, int16_t index, float& value) const
{
    return ReadFloatHalves(id, index, false, value);
}

int16_t CKestrov64Doc::QueueWrite(int16_t id, int16_t index, bool asFloat, uint16_t word0, uint16_t word1)
{
    const CModbusMsg* poll = FindPollRequest(id);
    if (!poll)
        return kNoRequest;
    // A negative index is as far out of the request's range as one past its end.
    if (index < 0 || index + (asFloat ? 1 : 0) >= poll->quantity)
        return kOutOfRange;
    const bool readOnly = asFloat ? poll->function != 3 : (poll->function == 2 || poll->function == 4);
    if (readOnly || pendingWrites.size() > static_cast<size_t>(kMaxPendingWrites))
        return kWriteRefused;
    auto w = std::make_unique<CModbusMsg>();
    w->node = poll->node;
    w->function = asFloat ? 16 : (poll->function < 3 ? 5 : 6);
    w->address = static_cast<uint16_t>(poll->address + index);
    w->quantity = asFloat ? 2 : 1;
    w->data[0] = word0;
    w->data[1] = asFloat ? word1 : uint16_t{0};
    w->ownerId = ownerId;
    w->kind = RequestKind::Automation;
    w->requestId = NextRequestId();
    pendingWrites.push_back(std::move(w));
    return kDone;
}

int16_t CKestrov64Doc::WriteWords(int16_t id, int16_t index, const std::vector<uint16_t>& words)
{
    const CModbusMsg* poll = FindPollRequest(id);
    if (!poll)
        return kNoRequest;
    const int count = static_cast<int>(words.size());
    if (index < 0 || count < 1 || index + count > poll->quantity || count > CModbusMsg::kDataWords)
        return kOutOfRange;
    if (poll->function != 3 || pendingWrites.size() > static_cast<size_t>(kMaxPendingWrites))
        return kWriteRefused;
    auto w = std::make_unique<CModbusMsg>();
    w->node = poll->node;
    w->function = count == 1 ? 6 : 16;
    w->address = static_cast<uint16_t>(poll->address + index);
    w->quantity = static_cast<uint16_t>(count);
    std::copy(words.begin(), words.end(), w->data.begin());
    w->ownerId = ownerId;
    w->kind = RequestKind::Automation;
    w->requestId = NextRequestId();
    pendingWrites.push_back(std::move(w));
    return kDone;
}

int16_t CKestrov64Doc::WriteValue(int16_t id, int16_t index, int16_t value)
{
    return QueueWrite(id, index, false, static_cast<uint16_t>(value), 0);
}

int16_t CKestrov64Doc::WriteFloat(int16_t id, int16_t index, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return QueueWrite(id, index, true, static_cast<uint16_t>(bits), static_cast<uint16_t>(bits >> 16));
}

int16_t CKestrov64Doc::WriteWSFloat(int16_t id, int16_t index, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return QueueWrite(id, index, true, static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits));
}

int32_t CKestrov64Doc::SetScanRate(int32_t milliseconds)
{
    return app_.SetAutomationScanRate(milliseconds);
}

SubmitOutcome CKestrov64Doc::SendAutomationRequest(std::unique_ptr<CModbusMsg> request)
{
    request->connectionName = connectionName;
    // A refused one goes with the result: a write that cannot go out is lost.
    const SubmitOutcome outcome = QueueRequest(std::move(request)).outcome;
    if (outcome == SubmitOutcome::Queued)
        automationBusy = 1;
    return outcome;
}

void CKestrov64Doc::ServiceStep()
{
    if (automationBusy == 1)
        return;
    if (!app_.IsConnectionOpen(connectionName)) {
        for (const auto& r : pollRequests)
            r->result = ResultCode::NotConnected;
        pendingWrites.clear();
        return;
    }
    std::unique_ptr<CModbusMsg> request;
    if (!pendingWrites.empty()) {
        request = std::move(pendingWrites.front());
        pendingWrites.erase(pendingWrites.begin());
    } else if (!pollRequests.empty()) {
        request = std::make_unique<CModbusMsg>(*pollRequests.front());
    } else {
        return;
    }
    SendAutomationRequest(std::move(request));
}

void CKestrov64Doc::ServiceAll(CAppCore& app)
{
    // A step may close a document (a reply handler can): walk a copy and
    // skip the ones gone meanwhile.
    const std::vector<CKestrov64Doc*> docs = app.documents;
    for (CKestrov64Doc* doc : docs)
        if (std::find(app.documents.begin(), app.documents.end(), doc) != app.documents.end())
            doc->ServiceStep();
}

void CKestrov64Doc::HandleAutomationReply(std::unique_ptr<CModbusMsg> reply)
{
    if (reply->function >= 5) {
        // A write: its reply is counted and that is all a client learns of it.
        reply.reset();
        automationBusy = 0;
        ServiceStep();
        return;
    }
    const auto it = std::find_if(pollRequests.begin(), pollRequests.end(),
                                 [&](const auto& r) { return r->requestId == reply->requestId; });
    if (it == pollRequests.end()) {
        // Deleted while its poll was out: go on with a fresh pass.
        reply.reset();
        automationBusy = 0;
        ServiceStep();
        return;
    }
    CModbusMsg& poll = **it;
    // A request modified meanwhile keeps its own contents until a reply to
    // what it asks now comes back.
    if (poll.SameRequest(*reply))
        poll.CopyFrom(*reply);
    reply.reset();
    if (std::next(it) == pollRequests.end()) {
        automationBusy = 0; // the pass is over; the next tick starts another
        return;
    }
    if (SendAutomationRequest(std::make_unique<CModbusMsg>(**std::next(it))) == SubmitOutcome::Refused)
        automationBusy = 0;
}

void CKestrov64Doc::RouteFormReply(const CModbusMsg& reply)
{
    if (formItems)
        formItems->RouteReply(reply);
}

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
    // A refused one goes with the result; a finished one has been handled.
    if (app_.SubmitRequest(std::move(request)).outcome == SubmitOutcome::Queued) {
        ++pollCount;
        outstanding = true;
    } else {
        outstanding = false;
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
