/*
 * Checks the mapping from result codes to the texts shown for them. One test walks a table of
 * plain integers with both ends of each range, the other goes through the ResultCode names, so a
 * changed enumerator value shows up even if the table still passes.
 */
#include "link/ResultText.h"

#include <gtest/gtest.h>

namespace {

const char* const kException = "** MODBUS Exception Response from Slave Device **";

TEST(ResultText, EveryCodeOfTheTable)
{
    struct Case
    {
        int code;
        const char* text;
    };
    // Zero and codes above 270 give no text, while negative codes and 1 to 256 share the exception
    // text. The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int
    // literal.
    const Case cases[] = {
        {0, ""},
        {1, kException},
        {7, kException},
        {255, kException},
        {256, kException},
        {-1, kException},
        {-2147483647 - 1, kException},
        {257, "** MODBUS Message Overrun **"},
        {258, "** Invalid Address Selection **"},
        {259, "** Invalid Slave Id **"},
        {260, "** Invalid Data Length Specified **"},
        {261, "** Invalid Point Type Selection **"},
        {262, "** MODBUS DLL Out-Of-Memory **"},
        {263, "** MODBUS Message TIME-OUT **"},
        {264, "** MODBUS Invalid Protocol Selection**"},
        {265, "** Checksum Error in Response Message **"},
        {266, "** Device NOT CONNECTED! **"},
        {267, "** Received Invalid Response to MODBUS Query**"},
        {268, "** MODBUS Write Failure-DATA NOT UPDATED! **"},
        {269, "** MODBUS Network Server NOT AVAILABLE! **"},
        {270, "** Data Uninitialized **"},
        {271, ""},
        {300, ""},
        {2147483647, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ResultText(c.code), QString::fromLatin1(c.text));
    }
}

TEST(ResultText, NamedCodesMatchTheirTexts)
{
    EXPECT_EQ(ResultText(ResultCode::Uninitialized), QStringLiteral("** Data Uninitialized **"));
    EXPECT_EQ(ResultText(ResultCode::NotConnected), QStringLiteral("** Device NOT CONNECTED! **"));
    EXPECT_TRUE(ResultText(ResultCode::Success).isEmpty());
}

} // namespace
