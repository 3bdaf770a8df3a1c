// A failed connect in a few words: the texts the program puts under
// "TCP/IP Connection Terminated!", and the call that hands them out.
#include <gtest/gtest.h>

#include "tarquel/src/Link.h"
#include "tarquel/tarquel.h"

#include <asio/error.hpp>

namespace {
TEST(ConnectFailure, EachCauseHasItsWords)
{
    const struct
    {
        std::error_code ec;
        const char* text;
    } cases[] = {
        {asio::error::connection_refused, "connection refused"},
        {asio::error::timed_out, "timed out"},
        {asio::error::host_unreachable, "host unreachable"},
        {asio::error::network_unreachable, "network unreachable"},
        {asio::error::host_not_found, "host name not found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tarquel::ConnectFailureText(c.ec), c.text) << c.ec.message();
    // Anything else: the system's own text.
    EXPECT_EQ(tarquel::ConnectFailureText(asio::error::access_denied),
              std::error_code(asio::error::access_denied).message());
}

TEST(ConnectFailure, AnUnknownHandleHasNoReasonAndSmallBuffersAreCut)
{
    char buffer[8] = "x";
    EXPECT_EQ(GetLinkDownReason(987654, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetLinkDownReason(987654, nullptr, 8), 0);
    EXPECT_EQ(GetLinkDownReason(987654, buffer, 0), 0);
}
} // namespace
