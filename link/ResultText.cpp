/*
 * Maps a result code to its status-line text: negative codes and slave exceptions share one text,
 * link and library conditions index a table, and any other code gives an empty string.
 */
#include "link/ResultText.h"

namespace {

constexpr const char* kExceptionText = "** MODBUS Exception Response from Slave Device **";

// Texts of 257..270, in code order. The spacing is what users have always
// seen in the status line (note the missing blank before some closing "**").
constexpr const char* kLinkTexts[] = {
    "** MODBUS Message Overrun **",                   // 257
    "** Invalid Address Selection **",                // 258
    "** Invalid Slave Id **",                         // 259
    "** Invalid Data Length Specified **",            // 260
    "** Invalid Point Type Selection **",             // 261
    "** MODBUS DLL Out-Of-Memory **",                 // 262
    "** MODBUS Message TIME-OUT **",                  // 263
    "** MODBUS Invalid Protocol Selection**",         // 264
    "** Checksum Error in Response Message **",       // 265
    "** Device NOT CONNECTED! **",                    // 266
    "** Received Invalid Response to MODBUS Query**", // 267
    "** MODBUS Write Failure-DATA NOT UPDATED! **",   // 268
    "** MODBUS Network Server NOT AVAILABLE! **",     // 269
    "** Data Uninitialized **",                       // 270
};

// The table's first entry belongs to this code, so 263 reads entry 263 - 257 = 6, the time-out
// text.
constexpr int kFirstLinkCode = ResultCode::MessageOverrun;
constexpr int kLastLinkCode = ResultCode::Uninitialized;
// Fails the build when the code range and the table differ in length (270 - 257 + 1 = 14 entries);
// it cannot notice entries in the wrong order.
static_assert(sizeof kLinkTexts / sizeof kLinkTexts[0] == kLastLinkCode - kFirstLinkCode + 1);

} // namespace

QString ResultText(int code)
{
    // 0 matches neither this test nor the next, so success falls through to the empty string.
    if (code < 0 || (code >= 1 && code <= ResultCode::SlaveException))
        return QString::fromLatin1(kExceptionText);
    if (code >= kFirstLinkCode && code <= kLastLinkCode)
        return QString::fromLatin1(kLinkTexts[code - kFirstLinkCode]);
    return QString();
}
