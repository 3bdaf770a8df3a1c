#pragma once

#include "link/ConnectionSettings.h"
#include "tarquel/QuickReplyTiming.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class Archive;
class CLinkHub;
class QSocketNotifier;
class CModbusMsg;
struct FrameLink;

// One open link through the master library and its FIFO of request records,
// of which at most the head is in the library. Replies are announced from the
// library's thread by ReplyCallback and processed here on the object's thread
// as a queued ReplyReady event.
class CConnect : public QObject
{
    Q_OBJECT

public:
    static constexpr uint32_t kReplyReady = TQ_MSG_REPLY_READY;
    static constexpr int kReplyWords = 2000;
    static constexpr int kTrafficLimit = 1024;
    static constexpr int kMaxFrameTimes = 64;

    CConnect(CLinkHub& app, int64_t handle, const ConnectionSettings& settings, QObject* parent = nullptr);
    ~CConnect() override;

    // A queued record: one the link holds (owned) or one its requester keeps
    // in itself and only lent (owned empty).
    struct Entry
    {
        CModbusMsg* record = nullptr;
        std::unique_ptr<CModbusMsg> owned;
    };

    int64_t handle = -1;
    ConnectionSettings settings;
    std::deque<Entry> queue;
    int32_t busy = 0;

    void SendHead();
    void OnReplyReady(int32_t value1, int32_t value2);
    void SerializeConnection(Archive& archive, const QByteArray& versionText) const;

    // True when record is queued here (waiting or in the library).
    bool Holds(const CModbusMsg* record) const;
    // Takes record out of the queue. A record that is in the library is
    // replaced by a connection-owned stand-in so its reply is read and thrown
    // away. Returns false when the record was not queued here; a record the
    // link held goes to *owned (freed when owned is null).
    bool Withdraw(const CModbusMsg* record, std::unique_ptr<CModbusMsg>* owned = nullptr);
    // Withdraws every record of one owner; returns the ones the link held,
    // in queue order (lent ones simply leave the queue).
    std::vector<std::unique_ptr<CModbusMsg>> WithdrawOwner(int32_t ownerId);
    // Closes the link for good: CloseConnection, the queue emptied (records
    // the link holds are freed, lent ones handed back to their owners with
    // "not connected"), no more sends.
    void Shutdown();

    // True while this object is inside SendHead / OnReplyReady, so that a
    // close requested from an owner's reply handler can defer the delete.
    bool IsDispatching() const { return dispatching_ > 0; }

    // While this link is driven back to back (each request going out right
    // after the previous reply) and answers within a few hundred
    // microseconds, the time (steady clock, ns) until which its reply is worth
    // waiting for awake; 0 otherwise.
    int64_t ReplyDueBy() const;
    // An exchange of this link is out in the library.
    bool ExchangeOut() const { return headInLibrary_; }
    // An awake wait for the reply that is out ended: unless it caught the
    // reply, the next exchanges are waited for asleep.
    void AwakeWaitEnded(QuickReplyTiming::Wait how) { timing_.AwakeWaitEnded(how); }
    static int64_t NowNs();
    // The longest smoothed round trip that still counts as quick (200 us).
    static void SetQuickRoundTripNs(int64_t ns);

private:
    int32_t Start(CModbusMsg& r, const CLinkHub& app);
    bool HeadMatches(const CModbusMsg& r, const RequestHead& reply) const;
    int WordsToCopy(const CModbusMsg& r) const;
    void FailAll();
    void PassTraffic(const CModbusMsg& r, int32_t value1, int32_t value2);
    // Takes the head out of the queue.
    Entry PopHead();
    void Finish(Entry entry);
    // What the frames of this link say about it; the ends of a network link
    // are asked for until the link has them.
    std::shared_ptr<const FrameLink> FrameLinkInfo();

    CLinkHub& app_;
    std::array<uint16_t, kReplyWords> words_{}; // reply data and traffic; reused for every exchange
    std::unique_ptr<CModbusMsg> standIn_;       // takes the place of a withdrawn in-flight record
    bool headInLibrary_ = false;
    QuickReplyTiming timing_; // whether the reply is worth waiting for awake
    // Wakes this thread when the reply of a quick link comes in, so that it is
    // read here (TqTakeReply) and not handed over from the library's thread,
    // which then sleeps on (TqSetCallerReads): one wake-up per exchange
    // instead of two.
    void WatchReply();
    void OnReplyReadable();
    void StopWatchingReply();
    void StopReadingReplies();
    bool readsReplies_ = false; // the library leaves this link's replies to us
    QSocketNotifier* replyWatch_ = nullptr;
    int replyWatchFd_ = -1;
    bool replyWatchTried_ = false;
    bool closed_ = false;
    int dispatching_ = 0;
    std::shared_ptr<const FrameLink> frameLink_;
};
