#pragma once

#include <cstdint>

// What a request record is for, carried in CModbusMsg::kind: the document
// dispatches finished records on it. The link never looks at it; whether a
// record was handed over (HandleReply) or is one a view keeps in itself
// (HandleEmbeddedReply) is said by how it was submitted.
namespace RequestKind {
inline constexpr uint16_t ScanPoll = 1;    // scan document poll, handed over
inline constexpr uint16_t ViewWrite = 2;   // write from the scan view, embedded in the view
inline constexpr uint16_t UserCommand = 3; // user-defined raw frame, embedded in the view
inline constexpr uint16_t ScriptStep = 4;  // script step raw frame, embedded in the view
inline constexpr uint16_t Automation = 5;  // automation request, a copy handed over
inline constexpr uint16_t FormItem = 6;    // custom form item poll or write, a copy handed over
inline constexpr uint16_t TrendSample = 7; // trend pen sample, a copy handed over
} // namespace RequestKind
