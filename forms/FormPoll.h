#pragma once

#include <cstdint>

class CKestrov64Doc;

// One tick of a form's poll timer: every polled item queues a copy of its
// request (kind 6), and every trend whose countdown ran out queues a copy of
// each enabled pen's request (kind 7). A refused copy is freed; the item
// keeps its last reply.
namespace FormPoll {
// Returns the number of requests queued.
int Step(CKestrov64Doc& doc);
} // namespace FormPoll
