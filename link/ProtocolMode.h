#pragma once

#include "tarquel/tarquel.h"

// What a link's protocol mode (the library's TQ_MODE_*) means to the program.

// The DANIEL/ENRON/OMNI modes carry 32-bit registers above register 5000.
constexpr bool IsWide32Mode(int protocolMode)
{
    return protocolMode == TQ_MODE_DANIEL_ASCII || protocolMode == TQ_MODE_DANIEL_RTU;
}

// A point that travels as two data words: a register above 5000 (1-based
// user address, 0 standing for 65536) on such a link.
constexpr bool IsWidePoint(int protocolMode, int userAddress)
{
    return IsWide32Mode(protocolMode) && (userAddress == 0 ? 65536 : userAddress) > TQ_WIDE_REGISTERS_ABOVE;
}

// The ASCII framings: the traffic display shows printable bytes as characters.
constexpr bool IsAsciiMode(int protocolMode)
{
    return protocolMode == TQ_MODE_ASCII || protocolMode == TQ_MODE_DANIEL_ASCII;
}
