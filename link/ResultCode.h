#pragma once

#include "tarquel/tarquel.h"

// Result codes of a request record: 0 success, 1-256 slave exceptions,
// 257-270 link and library conditions. The library's own are its TQ_ codes;
// the link adds the three it gives records itself.
namespace ResultCode {
inline constexpr int Success = TQ_OK;
inline constexpr int SlaveException = TQ_EXCEPTION_MALFORMED;
inline constexpr int MessageOverrun = TQ_OVERRUN; // also: the same poll already queued
inline constexpr int InvalidAddress = TQ_INVALID_ADDRESS;
inline constexpr int InvalidSlaveId = TQ_INVALID_SLAVE;
inline constexpr int InvalidDataLength = TQ_INVALID_LENGTH;
inline constexpr int InvalidPointType = TQ_INVALID_FUNCTION;
inline constexpr int OutOfMemory = TQ_OUT_OF_MEMORY;
inline constexpr int Timeout = TQ_TIMEOUT;
inline constexpr int InvalidProtocol = TQ_INVALID_PROTOCOL;
inline constexpr int ChecksumError = TQ_CHECKSUM;
inline constexpr int NotConnected = 266;    // the record's connection is not open
inline constexpr int InvalidResponse = 267; // reply head differs from the request
inline constexpr int WriteFailure = TQ_WRITE_FAILURE;
inline constexpr int ServerNotAvailable = TQ_NOT_AVAILABLE;
inline constexpr int Uninitialized = 270; // every fresh record
} // namespace ResultCode
