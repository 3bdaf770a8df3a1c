#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

class CModbusMsg;
struct LinkFrame;

// Whatever queues request records on a connection and takes their replies: a
// scan document today; automation clients, form items and scripts plug in the
// same way. The link knows requesters only through this, by owner id, and
// never holds one: it finds them in its list when a record comes back.
class IRequester
{
public:
    // The id stamped as ownerId on every record of this requester; unique
    // while the requester lives.
    virtual int32_t OwnerId() const = 0;

    // A finished record of this owner, exactly once per record. Takes
    // ownership of the kinds the link owns (see CLinkHub::IsLinkOwned).
    virtual void HandleReply(CModbusMsg* record) = 0;
    // The line traffic of that exchange, just before HandleReply: the low byte
    // of each word is a byte on the line, the high byte its direction.
    virtual void AddTraffic(const uint16_t* words, int count) = 0;
    // The same traffic cut into frames with their times, right after
    // AddTraffic. Requesters that keep no frames ignore it.
    virtual void AddFrames(const std::vector<LinkFrame>& /*frames*/) {}

    // The connection this requester polls through; empty when none.
    virtual const QByteArray& ConnectionName() const = 0;
    // A connection opened while this requester had none: it takes that one,
    // unless it is waiting for the connection it lost, of another name.
    virtual void ConnectionOpened(const QByteArray& name) = 0;
    // Its connection was closed: its queued records are gone, it has none now.
    virtual void ConnectionClosed() = 0;

protected:
    ~IRequester() = default;
};
