#include "scripts/ScriptLink.h"

#include "link/CLinkHub.h"
#include "scan/RequestKind.h"
#include "link/ResultText.h"

#include <algorithm>

ScriptLink::ScriptLink(CLinkHub& hub, int32_t ownerId, QByteArray connectionName)
    : hub_(hub), ownerId_(ownerId), connectionName_(std::move(connectionName))
{
    record_.EnsureRawBuffer();
    hub_.AddRequester(this);
}

ScriptLink::~ScriptLink()
{
    // Withdraw comes first because the hub may still hold a pointer to record_, which is destroyed
    // with this object.
    hub_.Withdraw(&record_);
    hub_.RemoveRequester(this);
}

int ScriptLink::Send(const uint8_t* frame, int length)
{
    if (length <= 0 || length > CModbusMsg::kRawHalf)
        return ResultCode::InvalidDataLength;
    if (!hub_.IsConnectionOpen(connectionName_)) {
        record_.result = ResultCode::NotConnected;
        return ResultCode::NotConnected;
    }
    record_.connectionName = connectionName_;
    record_.ownerId = ownerId_;
    record_.kind = RequestKind::ScriptStep;
    record_.isTransparent = 1;
    record_.result = ResultCode::Uninitialized;
    std::copy_n(frame, length, record_.txBuffer());
    record_.txLength = length;
    record_.rxLength = 0;
    record_.rxCapacity = CModbusMsg::kRawHalf;
    switch (hub_.SubmitEmbedded(record_)) {
    case SubmitOutcome::Queued:
    case SubmitOutcome::Finished: return 0;
    case SubmitOutcome::Refused: break;
    }
    return record_.result == ResultCode::Uninitialized ? ResultCode::NotConnected : record_.result;
}

void ScriptLink::Cancel()
{
    hub_.Withdraw(&record_);
}

void ScriptLink::HandleEmbeddedReply(CModbusMsg& record)
{
    if (&record != &record_ || !reply_)
        return;
    const int count = std::clamp(record_.rxLength, 0, CModbusMsg::kRawHalf);
    reply_(record_.result, record_.rxBuffer(), count);
}
