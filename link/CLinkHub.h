#pragma once

#include "link/ConnectionSettings.h"
#include "link/FrameStore.h"
#include "link/SubmitOutcome.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CConnect;
class CModbusMsg;
class IRequester;

// The link hub: the open connections, the operations by which requesters
// reach them (submit, route, withdraw), the reply-callback table that the
// library's thread posts through, and the link events. It knows requesters
// only through IRequester; opening connections is CConnectCommand's job.
class CLinkHub : public QObject
{
    Q_OBJECT

public:
    // UI thread, from an event handler: reads the reply of the link's
    // exchange here (TqTakeReply) and, when that ended the exchange, handles
    // it at once rather than through a posted drain (one turn of the event
    // loop less per reply). TqTakeReply's answer.
    int32_t TakeReplyAndHandle(int64_t handle);
    // UI thread: waits up to budgetNs for the reply of the exchange the named
    // link has out, reading it here as it comes; true when it came (handled,
    // or its note queued ahead of any paint). For a window's first poll, so
    // that the window first shows with its values: a device that answers
    // within the budget never shows an empty window, a slower one costs the
    // budget once.
    bool AwaitReply(const QByteArray& name, int64_t budgetNs);

    static constexpr uint32_t kLinkEvent = TQ_MSG_LINK_EVENT;
    static constexpr int32_t kDefaultPollDelay = 250;

    explicit CLinkHub(QObject* parent = nullptr);
    ~CLinkHub() override;

    std::vector<std::unique_ptr<CConnect>> connections;
    int32_t pollDelay = kDefaultPollDelay;
    int32_t forceMultiWrite = 0; // single-point writes 05/06 go out as 15/16
    // Every frame of every connection, newest last, for the communication log.
    static constexpr size_t kFrameLogSize = 10000;
    FrameStore frameLog{kFrameLogSize};
    // Frames one exchange sent and received: into frameLog, framesLogged.
    void LogFrames(const std::vector<LinkFrame>& frames);

    // Notification target token for the window slot of ConnectInfo/DialInfo.
    uint64_t NotifyToken() const { return notifyToken_; }

    CConnect* FindConnection(const QByteArray& name) const;
    CConnect* FindConnectionByHandle(int64_t handle) const;
    bool IsConnectionOpen(const QByteArray& name) const;
    // The connection of that name runs a mode whose registers above 5000 are
    // 32-bit points (two data words each); false when there is none.
    bool CarriesWide32(const QByteArray& name) const;
    // The name of the most recently opened connection still open; empty if none.
    QByteArray LastConnectionName() const;
    // The settings of the last connection opened in this run, also when it
    // has closed since; none before the first.
    const std::optional<ConnectionSettings>& LastOpened() const { return lastOpened_; }

    // Hands a record to the link: it comes back through its owner's
    // HandleReply, or at once in the result when Refused (no such
    // connection; or result 257, the same request of that owner already
    // waiting).
    Submitted SubmitRequest(std::unique_ptr<CModbusMsg> record);
    // Lends a record its requester keeps in itself: it comes back through
    // HandleEmbeddedReply; a refused one stays where it is.
    SubmitOutcome SubmitEmbedded(CModbusMsg& record);
    // Closes the first connection of that name and releases every requester
    // on it. The name is copied first: it may be the connection's own.
    void DisconnectByName(QByteArray name);
    void AssignConnectionToIdleDocuments(const QByteArray& name);
    // A finished record to its owner; one whose owner has gone is freed.
    void RouteResult(std::unique_ptr<CModbusMsg> record);
    void RouteEmbedded(CModbusMsg& record);

    // A requester that goes away takes its records back first. Not-yet-sent
    // records leave the queue; one that is in the library is detached (its
    // reply is read into a stand-in and dropped). The caller gets back the
    // records it handed over; lent ones simply leave the queues.
    std::vector<std::unique_ptr<CModbusMsg>> WithdrawRequests(int32_t ownerId);
    // Takes one lent record out of the queues; false when it was in none.
    bool Withdraw(const CModbusMsg* record);

    // Adds an open link to connections and makes it reachable by ReplyCallback.
    CConnect* AddConnection(int64_t handle, const ConnectionSettings& settings);
    // The link can carry replies: enables the reply callback and gives the
    // connection to idle requesters.
    void ConnectionReady(CConnect* connection);
    void OnLinkEvent(int64_t event, int64_t value);

    // The library's poll delay follows ours.
    void SetPollDelay(int32_t ms);
    int32_t CurrentPollDelay() const;

    // Requesters register while they live; the link routes by their ids.
    void AddRequester(IRequester* requester);
    void RemoveRequester(IRequester* requester);
    IRequester* FindRequester(int32_t ownerId) const;

    // What the awake waits before the thread sleeps have done: how many there
    // were, how many caught their reply while the thread kept its core, and
    // how many turns of the wait loop they took in all.
    struct AwakeWaitCounts
    {
        uint64_t waits = 0;
        uint64_t paidOff = 0;
        uint64_t turns = 0;
    };
    const AwakeWaitCounts& AwakeWaits() const { return awakeWaits_; }
    // A finished exchange or link event is queued for this thread and not
    // handled yet.
    bool NoteWaiting() const;

    // Registered with EnableModbusCallback; runs on the library's thread.
    static void ReplyCallback(uint32_t handle, int32_t value1, int32_t value2);
    // Removes a connection from the callback table (destruction path).
    static void ForgetConnection(const CConnect* connection);

    // "name (address:port)" for the network kinds, "name (COMn)" for a
    // serial port, the name alone otherwise: how messages and lists tell two
    // links to one host apart.
    static QString Describe(const ConnectionSettings& settings);

    // A failure for whoever reports them: the message signal, or while set
    // the sink (a caller that answers them its own way, an automation client).
    using MessageSink = std::function<void(const QString& caption, const QString& text, const QString& detail)>;
    MessageSink messageSink;
    void Report(const QString& caption, const QString& text, const QString& detail = QString());

signals:
    // A failure for the user. detail, when not empty, names what failed.
    void message(const QString& caption, const QString& text, const QString& detail = QString());
    void connectionsChanged();
    // Any link event: the GUI closes its modem status dialog on it.
    void linkEventArrived(qint64 event, qint64 value);
    // A connection can carry replies now (callback enabled, idle documents
    // assigned): windows on it need not wait for their next timer tick.
    void linkReady(const QByteArray& name);
    // Frames were added to frameLog.
    void framesLogged();

protected:
    bool event(QEvent* e) override;
    // Modem call events (call connected, call failed or ended): the dialling
    // side handles them.
    virtual void OnCallEvent(int64_t event, int64_t value);
    // A network link dropped (after its requesters were released).
    virtual void OnLinkLost();

private:
    // What the library's thread reported, in arrival order: a finished
    // exchange of a connection, or a link event (connection null).
    struct Note
    {
        CConnect* connection;
        int64_t event;
        int64_t value;
    };
    friend void NotifyLinkEventThunk(CLinkHub* hub, int64_t event, int64_t value);
    // Library thread (or the UI thread reading a reply itself), table lock
    // held: queues a note and posts one drain event unless one is already on
    // its way or the note is handled right after (TakeReplyAndHandle).
    void EnqueueNote(const Note& note);
    // UI thread: handles the notes that were queued when the drain began.
    void DrainNotes();
    // Table lock held: notes for connections that left the table go quiet.
    void DropNotesNotInTable();

    SubmitOutcome Submit(CModbusMsg& record, std::unique_ptr<CModbusMsg>& owned);
    void PublishHandles();
    // Before the thread sleeps: when a quick back-to-back link's reply is due
    // within microseconds, wait for it awake (a sleeping thread takes longer
    // to wake than such a reply takes to come).
    void AwaitQuickReplies();
    void Disconnect(CConnect* connection);
    // Requesters on a closed connection: 266, hint 1, no connection name.
    void ReleaseDocuments(const QByteArray& name);

    // Guarded by the handle table's lock (CLinkHub.cpp).
    std::deque<Note> notes_;
    bool drainPosted_ = false;
    std::atomic<uint32_t> notesQueued_{0}; // bumped for every note
    bool dispatcherHooked_ = false;
    AwakeWaitCounts awakeWaits_;

    uint64_t notifyToken_ = 0;
    std::vector<IRequester*> requesters_; // not owned
    std::optional<ConnectionSettings> lastOpened_;
};
