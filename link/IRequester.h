#pragma once

#include <QByteArray>

#include <cstdint>
#include <memory>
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

    // A finished record this owner handed over (CLinkHub::SubmitRequest),
    // exactly once per record: it is the owner's again.
    virtual void HandleReply(std::unique_ptr<CModbusMsg> record) = 0;
    // A finished record the owner keeps in itself and only lent to the link
    // (CLinkHub::SubmitEmbedded), exactly once per submit.
    virtual void HandleEmbeddedReply(CModbusMsg& /*record*/) {}
    // The line traffic of that exchange, just before the reply handler: the low byte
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
