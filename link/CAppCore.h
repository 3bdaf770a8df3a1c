#pragma once

#include "link/ConnectionSettings.h"
#include "link/SubmitOutcome.h"
#include "scan/DisplayDefaults.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CConnect;
class CKestrov64Doc;
class CModbusMsg;

// Application and main-frame state that is not a widget: the open
// connections, the last connection's settings, the display defaults, the open
// documents, and the operations by which requesters reach the link. Owned by
// the main frame; tests use it directly.
class CAppCore : public QObject
{
    Q_OBJECT

public:
    static constexpr uint32_t kLinkEvent = TQ_MSG_LINK_EVENT;
    static constexpr int32_t kDefaultPollDelay = 250;

    explicit CAppCore(QObject* parent = nullptr);
    ~CAppCore() override;

    std::vector<std::unique_ptr<CConnect>> connections;
    ConnectionSettings quickSettings;
    DisplayDefaults displayDefaults;
    int32_t pollDelay = kDefaultPollDelay;
    int32_t forceMultiWrite = 0;
    int32_t formMode = 0;
    QString connectionText;
    int32_t autoStartEnabled = 0;
    QByteArray autoStartPath;
    std::vector<CKestrov64Doc*> documents; // open documents, not owned

    // Notification target token for the window slot of ConnectInfo/DialInfo.
    uint64_t NotifyToken() const { return notifyToken_; }

    CConnect* FindConnection(const QByteArray& name) const;
    CConnect* FindConnectionByHandle(int64_t handle) const;
    bool IsConnectionOpen(const QByteArray& name) const;
    SubmitOutcome SubmitRequest(CModbusMsg* record);
    void DisconnectByName(const QByteArray& name);
    void AssignConnectionToIdleDocuments(const QByteArray& name);
    void RouteResult(CModbusMsg* record);

    // A requester that goes away takes its records back first. Not-yet-sent
    // records leave the queue; one that is in the library is detached (its
    // reply is read into a stand-in and dropped). The caller gets the records.
    std::vector<CModbusMsg*> WithdrawRequests(int32_t ownerId);
    bool Withdraw(CModbusMsg* record);

    // Adds an open link to connections and makes it reachable by ReplyCallback.
    CConnect* AddConnection(int64_t handle, const ConnectionSettings& settings);
    // Opens settings the way QuickConnect does (no dialog, no name suffix).
    // Returns the new connection, or nullptr after emitting the failure
    // message (and for a modem, whose connection only comes with link event 1).
    CConnect* OpenConnection(const ConnectionSettings& settings);
    CConnect* QuickConnect() { return OpenConnection(quickSettings); }
    // Dial steps without the status dialog; emits dialStarted on success.
    bool Dial(int32_t lineSelection, int32_t timeout, int32_t mode);
    void OnLinkEvent(int64_t event, int64_t value);

    // Settings-file side effects: the library's poll delay follows ours.
    void SetPollDelay(int32_t ms);
    int32_t CurrentPollDelay() const;

    // Documents register themselves; ids start at 1.
    int32_t NextOwnerId() { return ++ownerIdCounter_; }
    void AddDocument(CKestrov64Doc* doc);
    void RemoveDocument(CKestrov64Doc* doc);
    CKestrov64Doc* FindDocument(int32_t ownerId) const;
    // Counters and traffic of every open document back to zero.
    void ResetAllCounters();

    static bool IsLinkOwned(uint16_t kind);
    // Registered with EnableModbusCallback; runs on the library's thread.
    static void ReplyCallback(uint32_t handle, int32_t value1, int32_t value2);
    // Removes a connection from the callback table (destruction path).
    static void ForgetConnection(const CConnect* connection);

signals:
    void message(const QString& caption, const QString& text);
    void connectionsChanged();
    void dialStarted(qint64 callHandle, const QByteArray& number);
    // Any link event: the GUI closes its modem status dialog on it.
    void linkEventArrived(qint64 event, qint64 value);
    // A connection can carry replies now (callback enabled, idle documents
    // assigned): windows on it need not wait for their next timer tick.
    void linkReady(const QByteArray& name);

protected:
    bool event(QEvent* e) override;

private:
    // What the library's thread reported, in arrival order: a finished
    // exchange of a connection, or a link event (connection null).
    struct Note
    {
        CConnect* connection;
        int64_t event;
        int64_t value;
    };
    friend void NotifyLinkEventThunk(CAppCore* app, int64_t event, int64_t value);
    // Library thread, table lock held: queues a note and posts one drain
    // event unless one is already on its way.
    void EnqueueNote(const Note& note);
    // UI thread: handles the notes that were queued when the drain began.
    void DrainNotes();
    // Table lock held: notes for connections that left the table go quiet.
    void DropNotesNotInTable();

    void PublishHandles();
    // Before the thread sleeps: when a quick back-to-back link's reply is due
    // within microseconds, wait for it awake (a sleeping thread takes longer
    // to wake than such a reply takes to come).
    void AwaitQuickReplies();
    void Disconnect(CConnect* connection);
    // Documents on a closed connection: 266, hint 1, no connection name.
    void ReleaseDocuments(const QByteArray& name);
    void Fail(const QString& text);
    int64_t OpenNetwork(const ConnectionSettings& s);
    int64_t OpenSerial(int32_t comPort, int32_t timeout, int32_t mode);
    bool ResolveIpv4(const QByteArray& address, uint32_t* networkOrder);
    void EnableAndAssign(CConnect* connection);

    // Guarded by the handle table's lock (CAppCore.cpp).
    std::deque<Note> notes_;
    bool drainPosted_ = false;
    std::atomic<uint32_t> notesQueued_{0}; // bumped for every note
    bool dispatcherHooked_ = false;

    uint64_t notifyToken_ = 0;
    int32_t ownerIdCounter_ = 0;
    QByteArray lastDialled_;
};
