#include "scan/AutomationService.h"

#include "scan/CAppCore.h"
#include "scan/RequestKind.h"
#include "link/ResultText.h"
#include "scan/CKestrov64Doc.h"

#include <algorithm>
#include <bit>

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
    return length >= 0 && length <= AutomationService::kMaxLength;
}

} // namespace

bool AutomationService::MapAddress(int32_t address, uint8_t& function, uint16_t& start)
{
    int32_t base = 0;
    if (address <= 9999) {
        function = TQ_FN_READ_COILS;
    } else if (address <= 19999) {
        function = TQ_FN_READ_DISCRETE_INPUTS;
        base = 10000;
    } else if (address <= 29999) {
        return false;
    } else if (address <= 39999) {
        function = TQ_FN_READ_INPUT_REGISTERS;
        base = 30000;
    } else if (address <= 49999) {
        function = TQ_FN_READ_HOLDING_REGISTERS;
        base = 40000;
    } else {
        return false;
    }
    start = static_cast<uint16_t>(address - base);
    return true;
}

int16_t AutomationService::NextRequestId()
{
    // 1 ... 32767, -32768 ... -1, 1 ...: 0 is never an id, so it can mean failure.
    const int16_t old = nextRequestId_;
    nextRequestId_ = old == -1 ? int16_t{1} : static_cast<int16_t>(static_cast<uint16_t>(old) + 1u);
    return nextRequestId_;
}

CModbusMsg* AutomationService::FindPollRequest(int16_t id) const
{
    for (const auto& r : pollRequests_)
        if (r->requestId == id)
            return r.get();
    return nullptr;
}

int16_t AutomationService::AddPollRequest(uint8_t node, uint8_t function, uint16_t start, uint16_t length)
{
    auto r = std::make_unique<CModbusMsg>();
    r->node = node;
    r->function = function;
    r->address = start;
    r->quantity = length;
    r->ownerId = doc_.ownerId;
    r->kind = RequestKind::Automation;
    r->requestId = NextRequestId();
    r->result = ResultCode::Uninitialized;
    pollRequests_.push_back(std::move(r));
    return pollRequests_.back()->requestId;
}

int16_t AutomationService::CreatePollRequest(int16_t node, int32_t address, int16_t length)
{
    uint8_t function = 0;
    uint16_t start = 0;
    if (!LengthOk(length) || !MapAddress(address, function, start))
        return 0;
    return AddPollRequest(static_cast<uint8_t>(node), function, start, static_cast<uint16_t>(length));
}

int16_t AutomationService::CreatePollRequest2(int16_t node, int16_t function, int16_t address, int16_t length)
{
    if (node > kMaxNode || !LengthOk(length))
        return 0;
    return AddPollRequest(static_cast<uint8_t>(node), static_cast<uint8_t>(function), static_cast<uint16_t>(address),
                          static_cast<uint16_t>(length));
}

int16_t AutomationService::ModifyPollRequest(int16_t id, int16_t node, int32_t address, int16_t length)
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

int16_t AutomationService::DeletePollRequest(int16_t id)
{
    const auto it =
        std::find_if(pollRequests_.begin(), pollRequests_.end(), [id](const auto& r) { return r->requestId == id; });
    if (it == pollRequests_.end())
        return kNoRequest;
    pollRequests_.erase(it);
    return kDone;
}

int16_t AutomationService::ReadValue(int16_t id, int16_t index, int16_t& value) const
{
    const CModbusMsg* r = FindPollRequest(id);
    if (!r)
        return kNoRequest;
    if (index < 0 || index >= r->quantity)
        return kOutOfRange;
    value = static_cast<int16_t>(r->WordAt(index));
    return static_cast<int16_t>(r->result);
}

int16_t AutomationService::ReadFloatHalves(int16_t id, int16_t index, bool lowFirst, float& value) const
{
    const CModbusMsg* r = FindPollRequest(id);
    if (!r || r->function == TQ_FN_READ_COILS || r->function == TQ_FN_READ_DISCRETE_INPUTS)
        return kNoRequest;
    if (index < 0 || index + 1 >= r->quantity)
        return kOutOfRange;
    const uint32_t first = r->WordAt(index);
    const uint32_t second = r->WordAt(index + 1);
    value = std::bit_cast<float>(lowFirst ? (second << 16 | first) : (first << 16 | second));
    return static_cast<int16_t>(r->result);
}

int16_t AutomationService::ReadFloat(int16_t id, int16_t index, float& value) const
{
    return ReadFloatHalves(id, index, true, value);
}

int16_t AutomationService::ReadWSFloat(int16_t id, int16_t index, float& value) const
{
    return ReadFloatHalves(id, index, false, value);
}

int16_t AutomationService::QueueWrite(int16_t id, int16_t index, bool asFloat, uint16_t word0, uint16_t word1)
{
    const CModbusMsg* poll = FindPollRequest(id);
    if (!poll)
        return kNoRequest;
    // A negative index is as far out of the request's range as one past its end.
    if (index < 0 || index + (asFloat ? 1 : 0) >= poll->quantity)
        return kOutOfRange;
    const bool readOnly =
        asFloat ? poll->function != TQ_FN_READ_HOLDING_REGISTERS
                : (poll->function == TQ_FN_READ_DISCRETE_INPUTS || poll->function == TQ_FN_READ_INPUT_REGISTERS);
    if (readOnly || pendingWrites_.size() > static_cast<size_t>(kMaxPendingWrites))
        return kWriteRefused;
    auto w = std::make_unique<CModbusMsg>();
    w->node = poll->node;
    w->function = asFloat ? TQ_FN_WRITE_MULTIPLE_REGISTERS
                          : (poll->function < TQ_FN_READ_HOLDING_REGISTERS ? TQ_FN_WRITE_SINGLE_COIL
                                                                           : TQ_FN_WRITE_SINGLE_REGISTER);
    w->address = static_cast<uint16_t>(poll->address + index);
    w->quantity = asFloat ? 2 : 1;
    w->data[0] = word0;
    w->data[1] = asFloat ? word1 : uint16_t{0};
    w->ownerId = doc_.ownerId;
    w->kind = RequestKind::Automation;
    w->requestId = NextRequestId();
    pendingWrites_.push_back(std::move(w));
    return kDone;
}

int16_t AutomationService::WriteValue(int16_t id, int16_t index, int16_t value)
{
    return QueueWrite(id, index, false, static_cast<uint16_t>(value), 0);
}

int16_t AutomationService::WriteFloat(int16_t id, int16_t index, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return QueueWrite(id, index, true, static_cast<uint16_t>(bits), static_cast<uint16_t>(bits >> 16));
}

int16_t AutomationService::WriteWSFloat(int16_t id, int16_t index, float value)
{
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return QueueWrite(id, index, true, static_cast<uint16_t>(bits >> 16), static_cast<uint16_t>(bits));
}

int16_t AutomationService::WriteWords(int16_t id, int16_t index, const std::vector<uint16_t>& words)
{
    const CModbusMsg* poll = FindPollRequest(id);
    if (!poll)
        return kNoRequest;
    const int count = static_cast<int>(words.size());
    if (index < 0 || count < 1 || index + count > poll->quantity || count > CModbusMsg::kDataWords)
        return kOutOfRange;
    if (poll->function != TQ_FN_READ_HOLDING_REGISTERS ||
        pendingWrites_.size() > static_cast<size_t>(kMaxPendingWrites))
        return kWriteRefused;
    auto w = std::make_unique<CModbusMsg>();
    w->node = poll->node;
    w->function = count == 1 ? TQ_FN_WRITE_SINGLE_REGISTER : TQ_FN_WRITE_MULTIPLE_REGISTERS;
    w->address = static_cast<uint16_t>(poll->address + index);
    w->quantity = static_cast<uint16_t>(count);
    std::copy(words.begin(), words.end(), w->data.begin());
    w->ownerId = doc_.ownerId;
    w->kind = RequestKind::Automation;
    w->requestId = NextRequestId();
    pendingWrites_.push_back(std::move(w));
    return kDone;
}

SubmitOutcome AutomationService::Send(std::unique_ptr<CModbusMsg> request)
{
    request->connectionName = doc_.ConnectionName();
    // A refused one goes with the result: a write that cannot go out is lost.
    const SubmitOutcome outcome = doc_.QueueRequest(std::move(request)).outcome;
    if (outcome == SubmitOutcome::Queued)
        busy_ = true;
    return outcome;
}

void AutomationService::ServiceStep()
{
    if (busy_)
        return;
    if (!doc_.App().IsConnectionOpen(doc_.ConnectionName())) {
        for (const auto& r : pollRequests_)
            r->result = ResultCode::NotConnected;
        pendingWrites_.clear();
        return;
    }
    std::unique_ptr<CModbusMsg> request;
    if (!pendingWrites_.empty()) {
        request = std::move(pendingWrites_.front());
        pendingWrites_.erase(pendingWrites_.begin());
    } else if (!pollRequests_.empty()) {
        request = std::make_unique<CModbusMsg>(*pollRequests_.front());
    } else {
        return;
    }
    Send(std::move(request));
}

void AutomationService::HandleReply(std::unique_ptr<CModbusMsg> reply)
{
    if (reply->function >= TQ_FN_WRITE_SINGLE_COIL) {
        // A write: its reply is counted and that is all a client learns of it.
        reply.reset();
        busy_ = false;
        ServiceStep();
        return;
    }
    const auto it = std::find_if(pollRequests_.begin(), pollRequests_.end(),
                                 [&](const auto& r) { return r->requestId == reply->requestId; });
    if (it == pollRequests_.end()) {
        // Deleted while its poll was out: go on with a fresh pass.
        reply.reset();
        busy_ = false;
        ServiceStep();
        return;
    }
    CModbusMsg& poll = **it;
    // A request modified meanwhile keeps its own contents until a reply to
    // what it asks now comes back.
    if (poll.SameRequest(*reply))
        poll.CopyFrom(*reply);
    reply.reset();
    if (std::next(it) == pollRequests_.end()) {
        busy_ = false; // the pass is over; the next tick starts another
        return;
    }
    if (Send(std::make_unique<CModbusMsg>(**std::next(it))) == SubmitOutcome::Refused)
        busy_ = false;
}
