// A process that ends while the library still has work in progress (connects
// that cannot finish, or were just closed): the library's threads must be
// finished before static destruction, so the sanitizers have nothing to say
// and the process ends with its own exit status.
#include <gtest/gtest.h>

#include "peers/PeerFixture.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace {

struct ProbeRun
{
    int status = -1;
    std::string output;
};

ProbeRun RunProbe(const std::string& args)
{
    ProbeRun r;
    // A library that keeps the process from ending is a failure too.
    const std::string command = "timeout -s KILL 20 " + std::string(KV_EXIT_PROBE) + " " + args + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    r.status = pclose(p);
    return r;
}

TEST(LibraryAtExit, ConnectsInProgressEndBeforeStaticDestruction)
{
    kvpeers::FullListener listener;
    ASSERT_NE(listener.port(), 0);
    ASSERT_TRUE(listener.hangs(std::chrono::milliseconds(300)))
        << "the listener's queue is not full: connects would not hang";
    const std::string port = std::to_string(listener.port());
    // Leaving at once, a little later, with and without closing the links first.
    const char* const cases[] = {"4 0 close", "4 0 keep", "4 30 close", "4 30 keep", "1 5 close"};
    for (int round = 0; round < 4; ++round) {
        for (const char* c : cases) {
            const auto start = std::chrono::steady_clock::now();
            const ProbeRun r = RunProbe(port + " " + c);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "probe " << c;
            ASSERT_EQ(r.status, 0) << "probe " << c << ":\n" << r.output;
            ASSERT_EQ(r.output.find("runtime error"), std::string::npos) << "probe " << c << ":\n" << r.output;
            ASSERT_EQ(r.output.find("Sanitizer"), std::string::npos) << "probe " << c << ":\n" << r.output;
            ASSERT_NE(r.output.find("leaving"), std::string::npos) << r.output;
        }
    }
}

} // namespace
