#pragma once

#include <QString>

// Result codes of a request record: 0 success, 1-256 slave exceptions,
// 257-270 link and library conditions.
namespace ResultCode {
inline constexpr int Success = 0;
inline constexpr int SlaveException = 256;
inline constexpr int MessageOverrun = 257; // same poll already queued
inline constexpr int InvalidAddress = 258;
inline constexpr int InvalidSlaveId = 259;
inline constexpr int InvalidDataLength = 260;
inline constexpr int InvalidPointType = 261;
inline constexpr int OutOfMemory = 262;
inline constexpr int Timeout = 263;
inline constexpr int InvalidProtocol = 264;
inline constexpr int ChecksumError = 265;
inline constexpr int NotConnected = 266;
inline constexpr int InvalidResponse = 267; // reply head differs from the request
inline constexpr int WriteFailure = 268;
inline constexpr int ServerNotAvailable = 269;
inline constexpr int Uninitialized = 270; // every fresh record
} // namespace ResultCode

// One-line status text of a result code; empty for success and for codes
// nobody produces.
QString ResultText(int code);
