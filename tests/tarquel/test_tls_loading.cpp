// OpenSSL is loaded by the first secure connect, not when a program using the
// library starts: a program that never connects securely never maps libssl
// and libcrypto. Its own executable, so that no other test has connected
// securely before it looks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "peers/PeerFixture.h"
#include "peers/TarquelLink.h"

using namespace kvpeers;

namespace {

bool Mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("/" + library) != std::string::npos)
            return true;
    return false;
}

TEST(TlsLoading, OpenSslIsLoadedByTheFirstSecureConnect)
{
    EXPECT_FALSE(Mapped("libssl.so"));
    EXPECT_FALSE(Mapped("libcrypto.so"));

    // Files that cannot be read are refused before OpenSSL is needed.
    TempDir dir;
    {
        TqLink link = TqLink::tls("127.0.0.1", 1, dir.file("none.crt"), dir.file("none.key"), {.timeout = 300});
        EXPECT_FALSE(link.valid());
        EXPECT_NE(link.sslError().find("not found"), std::string::npos) << link.sslError();
    }
    EXPECT_FALSE(Mapped("libssl.so"));

    // Readable files that are no certificate: OpenSSL is loaded to say so.
    std::ofstream(dir.file("bad.crt")) << "not a certificate\n";
    std::ofstream(dir.file("bad.key")) << "not a key\n";
    TqLink link = TqLink::tls("127.0.0.1", 1, dir.file("bad.crt"), dir.file("bad.key"), {.timeout = 300});
    EXPECT_FALSE(link.valid());
    EXPECT_NE(link.sslError().find("not usable"), std::string::npos) << link.sslError();
    EXPECT_TRUE(Mapped("libssl.so"));
    EXPECT_TRUE(Mapped("libcrypto.so"));
}

} // namespace
