#pragma once

#include "link/CModbusMsg.h"
#include "link/SubmitOutcome.h"

#include <cstdint>
#include <memory>
#include <vector>

class CKestrov64Doc;

// The automation part of a document: the poll requests other programs define
// by Modicon reference, the writes they queue, and the service that sends
// them on the document's connection one at a time (the pending writes first,
// then one pass over the poll requests).
//
// Codes are result codes (0 done, 256 no such request, 258 index or address
// out of range, 259 node, 260 length, 268 write refused); the read methods
// return the request's own result code.
class AutomationService
{
public:
    static constexpr int kMaxLength = 2000;
    static constexpr int kMaxPendingWrites = 2000; // one more is refused
    static constexpr int16_t kMaxNode = 247;

    explicit AutomationService(CKestrov64Doc& doc) : doc_(doc) {}

    int16_t CreatePollRequest(int16_t node, int32_t address, int16_t length);
    int16_t CreatePollRequest2(int16_t node, int16_t function, int16_t address, int16_t length);
    int16_t ModifyPollRequest(int16_t id, int16_t node, int32_t address, int16_t length);
    int16_t DeletePollRequest(int16_t id);
    int16_t ReadValue(int16_t id, int16_t index, int16_t& value) const;
    int16_t ReadFloat(int16_t id, int16_t index, float& value) const;
    int16_t ReadWSFloat(int16_t id, int16_t index, float& value) const;
    int16_t WriteValue(int16_t id, int16_t index, int16_t value);
    int16_t WriteFloat(int16_t id, int16_t index, float value);
    int16_t WriteWSFloat(int16_t id, int16_t index, float value);
    // Words for the holding registers from point index on: function 6 for
    // one word, 16 for more; 258 when they reach beyond the request.
    int16_t WriteWords(int16_t id, int16_t index, const std::vector<uint16_t>& words);

    // One step: the next pending write, else a new pass over the poll
    // requests; nothing while a request is out.
    void ServiceStep();
    // A reply of ours: a poll's values are kept and the pass goes on.
    void HandleReply(std::unique_ptr<CModbusMsg> reply);
    // The link dropped whatever was on the connection: nothing is out any more.
    void ConnectionClosed() { busy_ = false; }

    // The Modicon reference as function code and start address; false when
    // the reference names no readable table (2xxxx, above 49999).
    static bool MapAddress(int32_t address, uint8_t& function, uint16_t& start);

    // A request is out on the connection.
    bool Busy() const { return busy_; }
    const std::vector<std::unique_ptr<CModbusMsg>>& PollRequests() const { return pollRequests_; }
    const std::vector<std::unique_ptr<CModbusMsg>>& PendingWrites() const { return pendingWrites_; }
    CModbusMsg* FindPollRequest(int16_t id) const;

private:
    int16_t NextRequestId();
    int16_t AddPollRequest(uint8_t node, uint8_t function, uint16_t start, uint16_t length);
    int16_t ReadFloatHalves(int16_t id, int16_t index, bool lowFirst, float& value) const;
    int16_t QueueWrite(int16_t id, int16_t index, bool asFloat, uint16_t word0, uint16_t word1);
    SubmitOutcome Send(std::unique_ptr<CModbusMsg> request);

    CKestrov64Doc& doc_;
    std::vector<std::unique_ptr<CModbusMsg>> pollRequests_;
    std::vector<std::unique_ptr<CModbusMsg>> pendingWrites_;
    int16_t nextRequestId_ = 0;
    bool busy_ = false;
};
