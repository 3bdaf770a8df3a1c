#pragma once

#include "link/CModbusMsg.h"

#include <memory>

// What became of a record handed to the link.
//  Queued:   the link has it until it comes back through the owner's reply
//            handler.
//  Refused:  not queued; a record handed over comes back in Submitted.
//  Finished: the library refused to start it and it has already been handed
//            back through the owner's reply handler.
enum class SubmitOutcome
{
    Queued,
    Refused,
    Finished
};

// The outcome of handing a record over, with the record back when Refused.
struct Submitted
{
    SubmitOutcome outcome = SubmitOutcome::Refused;
    std::unique_ptr<CModbusMsg> refused;
};
