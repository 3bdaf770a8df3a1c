#pragma once

#include <cstdint>

// Requester categories carried in CModbusMsg::kind; the owner document
// dispatches finished records on them.
namespace RequestKind {
inline constexpr uint16_t ScanPoll = 1;    // scan document poll, deleted by the document
inline constexpr uint16_t ViewWrite = 2;   // write from the scan view, embedded in the view
inline constexpr uint16_t UserCommand = 3; // user-defined raw frame, embedded in the view
inline constexpr uint16_t ScriptStep = 4;  // script step raw frame, embedded in the view
inline constexpr uint16_t Automation = 5;  // automation request, owned by its request list
inline constexpr uint16_t FormItem = 6;    // custom form item poll or write
inline constexpr uint16_t TrendSample = 7; // trend pen sample
} // namespace RequestKind
