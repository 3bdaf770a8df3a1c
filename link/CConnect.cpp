#include "link/CConnect.h"

#include "common/Archive.h"
#include "link/CLinkHub.h"
#include "link/CModbusMsg.h"
#include "link/IRequester.h"
#include "link/LinkFrame.h"
#include "link/ProtocolMode.h"
#include "tarquel/QuickReplyTiming.h"
#include "link/ResultText.h"

#include <QDateTime>
#include <QSocketNotifier>

#include <unistd.h>

#include <algorithm>

namespace {

// Keeps the dispatch depth right however the function is left.
struct DispatchScope
{
    explicit DispatchScope(int& depth) : depth_(depth) { ++depth_; }
    ~DispatchScope() { --depth_; }
    int& depth_;
};

} // namespace

int64_t CConnect::NowNs()
{
    return QuickReplyTiming::Now();
}

void CConnect::SetQuickRoundTripNs(int64_t ns)
{
    QuickReplyTiming::SetQuickRoundTripNs(ns);
}

int64_t CConnect::ReplyDueBy() const
{
    return headInLibrary_ ? timing_.DueBy() : 0;
}

CConnect::CConnect(CLinkHub& app, int64_t h, const ConnectionSettings& s, QObject* parent)
    : QObject(parent), handle(h), settings(s), app_(app), standIn_(std::make_unique<CModbusMsg>())
{
}

CConnect::~CConnect()
{
    CLinkHub::ForgetConnection(this);
    Shutdown();
}

void CConnect::SerializeConnection(Archive& archive, const QByteArray& versionText) const
{
    settings.WriteRecord(archive, versionText);
}

int32_t CConnect::Start(CModbusMsg& r, const CLinkHub& app)
{
    if (r.isTransparent) {
        // A raw frame without its buffer, or longer than the buffer, cannot go out.
        if (!r.HasRawBuffer() || r.txLength < 0 || r.txLength > CModbusMsg::kRawHalf)
            return ResultCode::InvalidDataLength;
        return WriteTransparentString(handle, static_cast<uint16_t>(r.txLength), r.txBuffer());
    }
    if (app.forceMultiWrite) {
        if (r.function == TQ_FN_WRITE_SINGLE_COIL)
            r.function = TQ_FN_WRITE_MULTIPLE_COILS;
        else if (r.function == TQ_FN_WRITE_SINGLE_REGISTER)
            r.function = TQ_FN_WRITE_MULTIPLE_REGISTERS;
    }
    const RequestHead head{r.node, r.function, r.address, r.quantity};
    if (r.function < TQ_FN_WRITE_SINGLE_COIL || r.function == TQ_FN_READ_HOLDING_PAIRS)
        return PollMODBUS(handle, &head);
    return WriteMODBUS(handle, &head, r.data.data());
}

void CConnect::SendHead()
{
    if (closed_)
        return;
    DispatchScope scope(dispatching_);
    // Counts as busy throughout, so a record queued from an owner's reply
    // handler is only appended and picked up by this loop.
    busy = 1;
    while (!queue.empty() && !closed_) {
        CModbusMsg& r = *queue.front().record;
        const int32_t rc = Start(r, app_);
        if (rc == 0) {
            headInLibrary_ = true;
            timing_.Sent(QuickReplyTiming::Now());
            // Driven back to back with no pause in the library, its requests
            // leave from here: their replies are read here too, however long
            // the device takes (a link whose answers slowed down under load
            // must not fall back to two wake-ups per exchange).
            if (timing_.BackToBack() && GetPollDelay() == 0)
                WatchReply();
            else
                StopReadingReplies();
            return;
        }
        r.result = rc;
        Finish(PopHead());
    }
    busy = 0;
}

void CConnect::WatchReply()
{
    if (!replyWatch_) {
        if (replyWatchTried_)
            return;
        replyWatchTried_ = true; // a link of another kind never gets one
        replyWatchFd_ = TqReplyWatchFd(handle);
        if (replyWatchFd_ < 0)
            return;
        replyWatch_ = new QSocketNotifier(replyWatchFd_, QSocketNotifier::Read, this);
        connect(replyWatch_, &QSocketNotifier::activated, this, &CConnect::OnReplyReadable);
    }
    if (!replyWatch_->isEnabled())
        replyWatch_->setEnabled(true);
    if (!readsReplies_) {
        readsReplies_ = true;
        TqSetCallerReads(handle, 1);
    }
}

void CConnect::StopReadingReplies()
{
    if (replyWatch_ && replyWatch_->isEnabled())
        replyWatch_->setEnabled(false);
    if (readsReplies_) {
        readsReplies_ = false;
        TqSetCallerReads(handle, 0);
    }
}

void CConnect::OnReplyReadable()
{
    // The reply is handled right here: a close from its handler waits until
    // this returns (the notifier that called us must outlive its signal).
    // 2: nothing of ours to read (the library's thread holds the exchange, or
    // the link went down); the socket may stay readable, so stop watching
    // until the next exchange sent back to back.
    DispatchScope scope(dispatching_);
    if (app_.TakeReplyAndHandle(handle) == 2 && replyWatch_)
        replyWatch_->setEnabled(false);
}

void CConnect::StopWatchingReply()
{
    if (replyWatch_) {
        // Perhaps from inside its own signal: it goes once that has returned.
        replyWatch_->setEnabled(false);
        replyWatch_->deleteLater();
    }
    replyWatch_ = nullptr;
    if (replyWatchFd_ >= 0)
        ::close(replyWatchFd_);
    replyWatchFd_ = -1;
}

bool CConnect::HeadMatches(const CModbusMsg& r, const RequestHead& reply) const
{
    return reply.node == r.node && reply.function == r.function && reply.address == r.address &&
           reply.quantity == r.quantity;
}

int CConnect::WordsToCopy(const CModbusMsg& r) const
{
    const int words = IsWidePoint(settings.mode, r.address) ? 2 * r.quantity : r.quantity;
    return std::min(words, kReplyWords);
}

void CConnect::OnReplyReady(int32_t value1, int32_t value2)
{
    // Nothing in the library: a late or stray notification.
    if (queue.empty() || !headInLibrary_ || closed_)
        return;
    DispatchScope scope(dispatching_);
    CModbusMsg* r = queue.front().record;
    int32_t rc = 0;
    if (r->isTransparent) {
        r->EnsureRawBuffer();
        rc = ReadTransparentResponse(handle, &r->rxLength, r->rxBuffer(), CModbusMsg::kRawHalf);
    } else {
        RequestHead reply{};
        rc = MODBUSResponse(handle, &reply, words_.data(), kReplyWords);
        if (!HeadMatches(*r, reply)) {
            FailAll();
            return;
        }
        // The buffer holds this reply's data only when the exchange succeeded;
        // after a time-out or an exception it still holds the previous
        // exchange's traffic, so the record keeps the words it went out with.
        if (rc == 0)
            std::copy_n(words_.begin(), WordsToCopy(*r), r->data.begin());
    }
    PassTraffic(*r, value1, value2);
    r->result = rc;
    Entry done = PopHead();
    headInLibrary_ = false;
    timing_.Replied(QuickReplyTiming::Now());
    Finish(std::move(done));
    if (closed_)
        return;
    if (!queue.empty())
        SendHead();
    else
        busy = 0;
}

void CConnect::PassTraffic(const CModbusMsg& r, int32_t value1, int32_t value2)
{
    if (value2 < 0 || value2 >= kTrafficLimit)
        return;
    // Only what the library really wrote: an exchange that is no longer its
    // latest yields 0 words, and the buffer then still holds reply data.
    const int32_t got = ReadDebugData(handle, words_.data(), value1, value2);
    const int32_t count = std::clamp(got, 0, value2);
    // The same bytes as frames with their times, for the frame log and the
    // owner's frame store; a withdrawn record's frames crossed the line too.
    std::vector<LinkFrame> frames;
    if (count > 0) {
        int64_t times[kMaxFrameTimes];
        const int32_t timeCount = TqReadTrafficTimes(handle, value1, times, kMaxFrameTimes);
        const bool own = r.ownerId != 0 && &r != standIn_.get();
        frames = SplitIntoFrames(words_.data(), count, times, timeCount, QDateTime::currentMSecsSinceEpoch() * 1000,
                                 own ? r.ownerId : 0, FrameLinkInfo());
        app_.LogFrames(frames);
    }
    if (r.ownerId == 0 || &r == standIn_.get())
        return;
    if (IRequester* owner = app_.FindRequester(r.ownerId)) {
        owner->AddTraffic(words_.data(), count);
        if (!frames.empty())
            owner->AddFrames(frames);
    }
}

std::shared_ptr<const FrameLink> CConnect::FrameLinkInfo()
{
    const bool network = settings.isTcp || settings.isSecure || settings.isTelnet;
    if (frameLink_ && (!network || frameLink_->remote.family != 0))
        return frameLink_;
    auto link = std::make_shared<FrameLink>();
    link->connection = settings.name;
    link->mode = settings.mode;
    link->secure = settings.isSecure != 0;
    link->mbap = (settings.isTcp || settings.isSecure) && !settings.isTelnet;
    if (network && TqGetLinkEndpoints(handle, &link->local, &link->remote) != 0)
        link->local = link->remote = TqEndpoint{};
    frameLink_ = std::move(link);
    return frameLink_;
}

void CConnect::FailAll()
{
    std::deque<Entry> failed;
    failed.swap(queue);
    headInLibrary_ = false;
    busy = 0;
    for (Entry& e : failed) {
        e.record->result = ResultCode::InvalidResponse;
        Finish(std::move(e));
    }
}

CConnect::Entry CConnect::PopHead()
{
    Entry head = std::move(queue.front());
    queue.pop_front();
    return head;
}

// Hands a record that has left the queue back to its owner; the stand-in of a
// withdrawn record has no owner and simply goes quiet.
void CConnect::Finish(Entry entry)
{
    if (entry.record == standIn_.get())
        return;
    if (entry.owned)
        app_.RouteResult(std::move(entry.owned));
    else
        app_.RouteEmbedded(*entry.record);
}

bool CConnect::Holds(const CModbusMsg* record) const
{
    return std::any_of(queue.begin(), queue.end(), [record](const Entry& e) { return e.record == record; });
}

bool CConnect::Withdraw(const CModbusMsg* record, std::unique_ptr<CModbusMsg>* owned)
{
    const auto it = std::find_if(queue.begin(), queue.end(), [record](const Entry& e) { return e.record == record; });
    if (it == queue.end() || record == standIn_.get())
        return false;
    Entry taken;
    if (it == queue.begin() && headInLibrary_) {
        // The library still answers this exchange: let the stand-in receive it.
        standIn_->CopyFrom(*record);
        standIn_->ownerId = 0;
        taken = std::exchange(*it, Entry{standIn_.get(), nullptr});
    } else {
        taken = std::move(*it);
        queue.erase(it);
    }
    if (owned)
        *owned = std::move(taken.owned);
    return true;
}

std::vector<std::unique_ptr<CModbusMsg>> CConnect::WithdrawOwner(int32_t ownerId)
{
    std::vector<const CModbusMsg*> mine;
    for (const Entry& e : queue)
        if (e.record != standIn_.get() && e.record->ownerId == ownerId)
            mine.push_back(e.record);
    std::vector<std::unique_ptr<CModbusMsg>> held;
    for (const CModbusMsg* r : mine) {
        std::unique_ptr<CModbusMsg> owned;
        if (Withdraw(r, &owned) && owned)
            held.push_back(std::move(owned));
    }
    return held;
}

void CConnect::Shutdown()
{
    if (closed_)
        return;
    closed_ = true;
    StopWatchingReply();
    if (handle != -1)
        CloseConnection(handle);
    handle = -1;
    std::deque<Entry> dropped;
    dropped.swap(queue);
    headInLibrary_ = false;
    busy = 0;
    // A requester's own records (writes, user commands, script steps) have
    // someone waiting for them: they go back with "not connected", never
    // silently. The ones the link holds are freed with dropped.
    std::vector<Entry> waited;
    for (Entry& e : dropped) {
        if (e.record == standIn_.get() || e.owned)
            continue;
        e.record->result = ResultCode::NotConnected;
        waited.push_back(std::move(e));
    }
    for (Entry& e : waited)
        Finish(std::move(e));
}
