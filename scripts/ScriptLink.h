#pragma once

#include "link/CModbusMsg.h"
#include "link/IRequester.h"
#include "link/LinkFrame.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

class CLinkHub;

// A requester of its own for hand-built frames, for runs without a scan
// window (the command line's script runner): one transparent request record
// of kind 4 on a named connection, sent through the hub like any other.
class ScriptLink final : public IRequester
{
public:
    // Called with the record's result code and the bytes received.
    using ReplyFn = std::function<void(int resultCode, const uint8_t* bytes, int count)>;

    ScriptLink(CLinkHub& hub, int32_t ownerId, QByteArray connectionName);
    ~ScriptLink();
    ScriptLink(const ScriptLink&) = delete;
    ScriptLink& operator=(const ScriptLink&) = delete;

    void SetReplyHandler(ReplyFn reply) { reply_ = std::move(reply); }
    // The frames of each exchange with their times, before its reply.
    using FramesFn = std::function<void(const std::vector<LinkFrame>& frames)>;
    void SetFramesHandler(FramesFn frames) { frames_ = std::move(frames); }

    // Queues frame; 0 when it was queued (or already handed back through the
    // reply handler), else the result code of a request that was not taken.
    int Send(const uint8_t* frame, int length);
    // Takes the frame back out of the queue, unanswered (a scan stopped).
    void Cancel();

    // IRequester
    int32_t OwnerId() const override { return ownerId_; }
    // It hands nothing over: its one record is lent.
    void HandleReply(std::unique_ptr<CModbusMsg>) override {}
    void HandleEmbeddedReply(CModbusMsg& record) override;
    void AddTraffic(const uint16_t*, int) override {}
    void AddFrames(const std::vector<LinkFrame>& frames) override
    {
        if (frames_)
            frames_(frames);
    }
    const QByteArray& ConnectionName() const override { return connectionName_; }
    void ConnectionOpened(const QByteArray&) override {}
    void ConnectionClosed() override {}

private:
    CLinkHub& hub_;
    int32_t ownerId_;
    QByteArray connectionName_;
    CModbusMsg record_;
    ReplyFn reply_;
    FramesFn frames_;
};
