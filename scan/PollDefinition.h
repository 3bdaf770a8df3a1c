#pragma once

#include "link/CModbusMsg.h"
#include "scan/PollPace.h"

#include <QByteArray>

#include <cstdint>

// What a scan window polls and how it went: the request record (its last
// reply included), the scan rate, the connection it is bound to (or the one
// it lost), the poll and response counters and the real pace of the replies.
// A plain value of the document; the document's operations send the update
// hints, and whoever edits the request through EditRequest sends its own.
class PollDefinition
{
public:
    // The request with the last reply in it.
    const CModbusMsg& Request() const { return request_; }
    // The definition dialogs, the views and a reply edit the record in place.
    CModbusMsg& EditRequest() { return request_; }

    int32_t ScanRate() const { return scanRate_; }
    void SetScanRate(int32_t milliseconds) { scanRate_ = milliseconds; }

    const QByteArray& ConnectionName() const { return connectionName_; }
    void SetConnectionName(const QByteArray& name) { connectionName_ = name; }
    // The connection this window was bound to when it closed or dropped: only
    // a connection of that name takes the window back, and the window's file
    // keeps it, so that the window never comes back polling another device.
    // Cleared when the user binds the window to a connection.
    const QByteArray& LostConnectionName() const { return lostConnectionName_; }
    void SetLostConnectionName(const QByteArray& name) { lostConnectionName_ = name; }
    // The user (or a client) binds the window: that connection, none lost.
    void Bind(const QByteArray& name);
    // The name the window's file stores: its connection, or the one it lost.
    const QByteArray& BoundConnectionName() const;
    // A connection of this name opened: true when the window takes it (it has
    // none and lost none of another name).
    bool TakeConnection(const QByteArray& name);
    // Its connection closed: none now, that one kept as the lost one.
    void DropConnection();

    int32_t PollCount() const { return pollCount_; }
    int32_t ResponseCount() const { return responseCount_; }
    void CountPoll() { ++pollCount_; }
    void CountResponse() { ++responseCount_; }
    void SetPollCount(int32_t count) { pollCount_ = count; }
    void SetResponseCount(int32_t count) { responseCount_ = count; }
    void ResetCounters();

    // How often the scan polls (a form: its first item's polls) really come
    // back (not stored).
    PollPace& Pace() { return pace_; }
    const PollPace& Pace() const { return pace_; }
    // A form's item reply: the first request that came back paces the form,
    // and its replies count towards the pace.
    void FormItemReply(const CModbusMsg& reply, int64_t nowMs);

private:
    CModbusMsg request_;
    int32_t scanRate_ = 1000;
    QByteArray connectionName_;
    QByteArray lostConnectionName_;
    int32_t pollCount_ = 0;
    int32_t responseCount_ = 0;
    PollPace pace_;
    // The request whose replies pace a form.
    struct FormPaceKey
    {
        int node = -1, function = -1, address = -1, quantity = -1;
    } formPaceKey_;
};
