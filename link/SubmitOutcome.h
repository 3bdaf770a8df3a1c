#pragma once

// What became of a record handed to SubmitRequest / QueueRequest.
//  Queued:   the link owns it until it comes back through the owner's reply handler.
//  Refused:  not queued; the caller still owns it (and deletes it unless it is
//            one of a view's own records).
//  Finished: the library refused to start it and it has already been handed
//            back; the caller must not touch it any more.
enum class SubmitOutcome
{
    Queued,
    Refused,
    Finished
};
