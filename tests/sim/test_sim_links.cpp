// The kvsim executable as a master sees it: raw sockets, ptys and TLS, with
// byte-exact replies and the faults switched through the control port.
#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <cstdlib>
#include <filesystem>

#include "SimProcess.h"

namespace {

using namespace simtest;

// One exchange in hex: an optional control command, the request, and the complete reply. Rows
// share one connection and one simulator, so a unit filter or a written register carries over to
// later rows.
struct Step
{
    const char* control; // control command before the request, or ""
    const char* request;
    const char* reply; // expected bytes; "" = nothing within the quiet time
};

// Runs a table of exchanges over one byte stream.
void RunSteps(SimProcess& sim, int fd, const std::vector<Step>& steps)
{
    for (const auto& s : steps) {
        // An assertion that fails here leaves only RunSteps; the calling test carries on with its
        // next statement.
        if (*s.control) {
            ASSERT_EQ(sim.Control(s.control), "ok") << s.control;
        }
        SendAll(fd, Hex(s.request));
        const Bytes expected = Hex(s.reply);
        Bytes got = ReadUpTo(fd, expected.size(), 1500);
        // Where silence is expected the read above returns at once, so this one does the waiting,
        // with 300 ms instead of 50.
        const Bytes extra = ReadUpTo(fd, 1, expected.empty() ? 300 : 50); // nothing may follow
        // A stray byte is appended to the reply, so the comparison fails and shows it.
        got.insert(got.end(), extra.begin(), extra.end());
        EXPECT_EQ(ToHex(got), ToHex(expected)) << s.control << " / " << s.request;
    }
}

TEST(SimLinks, ModbusTcpRepliesAndFaults)
{
    // Port 0 lets the system choose a free port; the tests get the real number from the endpoint
    // lines.
    SimProcess sim({"--tcp", "127.0.0.1:0", "--control", "0", "--quiet"});
    // Registers are numbered from 1 here but from 0 on the wire: hr 10 is address 0009, and 1234
    // and 5 come back as 04D2 and 0005.
    ASSERT_EQ(sim.Control("set hr 10 1234 5"), "ok");
    Fd fd(ConnectTcp("127.0.0.1", sim.Port("listening tcp")));
    // Each frame starts with transaction id, protocol id and length, where the length counts the
    // bytes from the unit on. Reading two registers at FFFF runs past the last address and gives
    // exception 02; unknown function 41 gives C1 01. A fault bends just the next reply: "tid"
    // answers request 0007 as 0008, and "partial 9" sends the first 9 of 11 bytes.
    RunSteps(sim, fd.get(),
             {
                 {"", "0001 0000 0006 01 03 0009 0002", "0001 0000 0007 01 03 04 04D2 0005"},
                 {"", "0002 0000 000B 11 10 0063 0002 04 0102 0304", "0002 0000 0006 11 10 0063 0002"},
                 {"", "0003 0000 0006 01 03 FFFF 0002", "0003 0000 0003 01 83 02"},
                 {"", "0004 0000 0003 01 41 00", "0004 0000 0003 01 C1 01"},
                 {"fault exception 0x20 next=1", "0005 0000 0006 01 03 0009 0001", "0005 0000 0003 01 83 20"},
                 {"fault bad-exception next=1", "0006 0000 0006 01 03 0009 0001", "0006 0000 0002 01 83"},
                 {"fault tid next=1", "0007 0000 0006 01 03 0009 0001", "0008 0000 0005 01 03 02 04D2"},
                 {"fault kind=length value=0 next=1", "0009 0000 0006 01 03 0009 0001", "0009 0000 0000 01 03 02 04D2"},
                 {"fault pid next=1", "000A 0000 0006 01 03 0009 0001", "000A 0001 0005 01 03 02 04D2"},
                 {"fault unit next=1", "000B 0000 0006 01 03 0009 0001", "000B 0000 0005 02 03 02 04D2"},
                 {"fault double next=1", "000C 0000 0006 01 03 0009 0001",
                  "000C 0000 0005 01 03 02 04D2 000C 0000 0005 01 03 02 04D2"},
                 {"fault partial 9 next=1", "000D 0000 0006 01 03 0009 0001", "000D 0000 0005 01 03 02"},
                 {"fault noreply next=1", "000E 0000 0006 01 03 0009 0001", ""},
                 {"fault delay 50 next=1", "000F 0000 0006 01 03 0009 0001", "000F 0000 0005 01 03 02 04D2"},
                 {"fault trickle 5 next=1", "0010 0000 0006 01 03 0009 0001", "0010 0000 0005 01 03 02 04D2"},
                 {"fault echo-value next=1", "0011 0000 0006 01 06 0000 0007", "0011 0000 0006 01 06 0000 0008"},
             });
    // The second row wrote 0102 and 0304 from wire address 0063, which is 99, so registers 100 and
    // 101 hold 258 and 772.
    EXPECT_EQ(sim.Control("get hr 100 2"), "ok 258 772");
    // Every fault was set with next=1, so none may be left once the table has run.
    EXPECT_EQ(sim.Control("fault list"), "ok none");

    // A request split over two segments is still one request.
    SendAll(fd.get(), Hex("0020 0000 0006 01"));
    // The pause lets the first seven bytes, up to the unit, arrive on their own before the
    // function and its data follow.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SendAll(fd.get(), Hex("03 0009 0001"));
    EXPECT_EQ(ToHex(ReadUpTo(fd.get(), 11, 1500)), "00 20 00 00 00 05 01 03 02 04 D2");

    // The request is consumed and the link closed without a reply, so the read has to end with -1
    // rather than by timeout.
    ASSERT_EQ(sim.Control("fault drop next=1"), "ok");
    SendAll(fd.get(), Hex("0021 0000 0006 01 03 0009 0001"));
    int error = 0;
    EXPECT_TRUE(ReadUpTo(fd.get(), 1, 1500, &error).empty());
    EXPECT_EQ(error, -1); // orderly close

    // The drop closed the old link, so the next fault needs a new connection.
    fd.Reset(ConnectTcp("127.0.0.1", sim.Port("listening tcp")));
    ASSERT_EQ(sim.Control("fault reset next=1"), "ok");
    SendAll(fd.get(), Hex("0022 0000 0006 01 03 0009 0001"));
    // Cleared because a timeout would leave the -1 of the previous read in place.
    error = 0;
    EXPECT_TRUE(ReadUpTo(fd.get(), 1, 1500, &error).empty());
    EXPECT_EQ(error, ECONNRESET);

    // A length field the stream cannot recover from closes the link.
    fd.Reset(ConnectTcp("127.0.0.1", sim.Port("listening tcp")));
    SendAll(fd.get(), Hex("0023 0000 0000 01 03 0009 0001"));
    error = 0;
    EXPECT_TRUE(ReadUpTo(fd.get(), 1, 1500, &error).empty());
    EXPECT_EQ(error, -1);
    // Also shows that the control port still answers after the Modbus link was closed.
    EXPECT_EQ(sim.Control("bogus"),
              "error unknown command 'bogus' (fault, set, get, unit, modem, stats, ping, quit, shutdown)");
    // rfind with position 0 tests the start only, so the rest of the message may change freely.
    EXPECT_EQ(sim.Control("fault kind=nope").rfind("error unknown fault kind", 0), 0u);
}

TEST(SimLinks, RtuOverPtyResyncsAndAppliesFaults)
{
    SimProcess sim({"--pty", "rtu", "--control", "0", "--quiet", "--silence", "30"});
    ASSERT_EQ(sim.Control("set hr 10 1234"), "ok");
    Fd fd(OpenPty(sim.Field("pty", 0)));
    // The "crc" fault changes only the last two bytes, while "unit" alters the address and carries
    // a matching checksum, 7E D9 instead of 3A D9, so a master must notice the wrong unit itself.
    // "unit 5" silences requests for unit 1 until "unit any" lifts the filter.
    RunSteps(sim, fd.get(),
             {
                 {"", "01 03 00 09 00 01 54 08", "01 03 02 04 D2 3A D9"},
                 {"", "FF FF 01 03 00 09 00 01 54 08", "01 03 02 04 D2 3A D9"}, // noise before the frame
                 {"", "01 03 00 09 00 01 54 09", ""},                           // bad CRC: silence
                 {"", "01 41 00 10 50", "01 C1 01 B0 50"},                      // unknown function, after silence
                 {"", "00 06 00 01 00 63 99 F2", ""},                           // broadcast: done, not answered
                 {"fault crc next=1", "01 03 00 09 00 01 54 08", "01 03 02 04 D2 9F 83"},
                 {"fault unit next=1", "01 03 00 09 00 01 54 08", "02 03 02 04 D2 7E D9"},
                 {"fault trickle 3 next=1", "01 03 00 09 00 01 54 08", "01 03 02 04 D2 3A D9"},
                 {"unit 5", "01 03 00 09 00 01 54 08", ""},
                 {"unit any", "01 06 00 00 00 FF C9 8A", "01 06 00 00 00 FF C9 8A"},
             });
    // The unanswered broadcast wrote 0063 to wire address 1, so 99 in register 2 proves it was
    // carried out.
    EXPECT_EQ(sim.Control("get hr 2"), "ok 99");
    EXPECT_EQ(sim.Control("get hr 1"), "ok 255");
}

TEST(SimLinks, AsciiOverPtyChecksLrcAndBendsFrames)
{
    SimProcess sim({"--pty", "ascii", "--control", "0", "--quiet"});
    ASSERT_EQ(sim.Control("set hr 10 1234"), "ok");
    Fd fd(OpenPty(sim.Field("pty", 0)));
    // Unlike RunSteps, it does not look for bytes after the reply; a surplus byte would turn up at
    // the front of the next check.
    auto check = [&](const std::string& request, const std::string& reply) {
        SendAll(fd.get(), Text(request));
        const Bytes got = ReadUpTo(fd.get(), reply.empty() ? 1 : reply.size(), reply.empty() ? 300 : 1500);
        EXPECT_EQ(std::string(got.begin(), got.end()), reply) << request;
    };
    // The LRC is the two's complement of the byte sum: 01+03+00+09+00+01 is 0E, giving F2. For the
    // reply the sum is DC, giving 24.
    check(":010300090001F2\r\n", ":01030204D224\r\n");
    check("junk:010300090001F3\r\n", "");                   // bad LRC
    check(":0103:010300090001F2\r\n", ":01030204D224\r\n"); // restart on ':'
    ASSERT_EQ(sim.Control("fault crc next=1"), "ok");
    // Only the LRC is off, 25 instead of 24; the data is intact.
    check(":010300090001F2\r\n", ":01030204D225\r\n");
    ASSERT_EQ(sim.Control("fault nonhex next=1"), "ok");
    // A digit is replaced by G, so the length stays the same, while the "colon" fault below
    // inserts a character and makes the frame one longer.
    check(":010300090001F2\r\n", ":0103G204D224\r\n");
    ASSERT_EQ(sim.Control("fault colon next=1"), "ok");
    check(":010300090001F2\r\n", ":01030:204D224\r\n");
}

TEST(SimLinks, TelnetEscapesAndRefusesOptionsModemDialsAndHangsUp)
{
    // One simulator serves both halves of the test: RTU frames over telnet first, then the modem
    // on its own pty.
    SimProcess sim({"--telnet", "127.0.0.1:0", "--framing", "rtu", "--modem-pty", "--control", "0", "--quiet"});
    Fd net(ConnectTcp("127.0.0.1", sim.Port("listening telnet")));
    // DO ECHO -> WONT ECHO; WILL SGA -> DONT SGA; the 0xFF value byte goes as IAC IAC both ways.
    RunSteps(sim, net.get(),
             {
                 {"", "FF FD 01 FF FB 03", "FF FC 01 FF FE 03"},
                 {"", "01 06 00 00 00 FF FF C9 8A", "01 06 00 00 00 FF FF C9 8A"},
             });
    // The doubled FF counts as one byte, so the value is 00FF, or 255. The checksum C9 8A also
    // belongs to the frame before escaping.
    EXPECT_EQ(sim.Control("get hr 1"), "ok 255");

    Fd modem(OpenPty(sim.Field("modem", 0)));
    // `want` has to include the echo while it is on: "AT\r" is 3 bytes and "\r\nOK\r\n" 6, hence
    // 9. Too small a number would leave bytes behind for the next call.
    auto say = [&](const std::string& text, std::size_t want) {
        SendAll(modem.get(), Text(text));
        const Bytes got = ReadUpTo(modem.get(), want, 1000);
        return std::string(got.begin(), got.end());
    };
    EXPECT_EQ(say("AT\r", 9), "AT\r\r\nOK\r\n");
    // The command that turns the echo off is still echoed itself, 5 + 6 bytes; the later answers
    // come without an echo.
    EXPECT_EQ(say("ATE0\r", 11), "ATE0\r\r\nOK\r\n");
    ASSERT_EQ(sim.Control("modem BUSY"), "ok");
    EXPECT_EQ(say("ATDT5551234\r", 8), "\r\nBUSY\r\n");
    ASSERT_EQ(sim.Control("modem CONNECT 9600"), "ok");
    EXPECT_EQ(say("ATDT5551234\r", 16), "\r\nCONNECT 9600\r\n");
    // After CONNECT the pty carries plain RTU frames, and FF is not doubled as it is over telnet.
    SendAll(modem.get(), Hex("01 06 00 00 00 FF C9 8A"));
    EXPECT_EQ(ToHex(ReadUpTo(modem.get(), 8, 1000)), "01 06 00 00 00 FF C9 8A");
    // Leaves data mode without hanging up, so that ATH is taken as a command and not as data.
    EXPECT_EQ(say("+++", 6), "\r\nOK\r\n");
    EXPECT_EQ(say("ATH\r", 6), "\r\nOK\r\n");
    // The CONNECT 9600 outcome set earlier still applies to a second call.
    EXPECT_EQ(say("ATDT1\r", 16), "\r\nCONNECT 9600\r\n");
    ASSERT_EQ(sim.Control("fault drop next=1"), "ok");
    // The explicit length 8 is needed because the frame contains zero bytes, which would end a C
    // string. A dropped link shows as NO CARRIER here instead of a closed socket.
    EXPECT_EQ(say(std::string("\x01\x06\x00\x00\x00\xFF\xC9\x8A", 8), 14), "\r\nNO CARRIER\r\n");
}

TEST(SimLinks, DanielAreasAndUnitFilterOverTcp6)
{
    SimProcess sim({"--tcp6", "0", "--daniel", "--unit", "7", "--control", "0", "--quiet"});
    ASSERT_EQ(sim.Control("set hr 7001 1.5"), "ok");
    ASSERT_EQ(sim.Control("set hr 5001 -2"), "ok");
    Fd fd(ConnectTcp("::1", sim.Port("listening tcp6"), true));
    // Registers in these areas are four bytes wide, so a count of 1 returns 4 bytes. 1B58 is 7000,
    // register 7001, where 1.5 reads as the float 3FC00000; 1388 is 5000, register 5001, where -2
    // reads as the integer FFFFFFFE. Unit 1 gets no answer because the filter is 7.
    RunSteps(sim, fd.get(),
             {
                 {"", "0001 0000 0006 07 03 1B58 0001", "0001 0000 0007 07 03 04 3FC00000"},
                 {"", "0002 0000 0006 07 03 1388 0002", "0002 0000 000B 07 03 08 FFFFFFFE 00000000"},
                 {"", "0003 0000 0006 01 03 1388 0001", ""},
                 {"", "0004 0000 000B 07 10 1B59 0001 04 40490FDB", "0004 0000 0006 07 10 1B59 0001"},
             });
    // 40490FDB was written to 1B59, which is 7001 on the wire and register 7002 here; it is the
    // single-precision value nearest pi.
    EXPECT_EQ(sim.Control("get hr 7002"), "ok 3.14159274");
}

// mkdtemp replaces the X characters in place, so the pattern must be a writable array and not a
// literal. The directory goes with all its contents when the object does, so it has to outlive the
// simulators that use its files.
class TempDir
{
public:
    TempDir()
    {
        char pattern[] = "/tmp/kvsim-test-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Exchanges one request over TLS; returns the reply bytes, or "handshake failed".
std::string TlsExchange(std::uint16_t port, const std::string& cert, const std::string& key)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // An empty `cert` means that the client offers no certificate.
    if (!cert.empty()) {
        SSL_CTX_use_certificate_file(ctx, cert.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM);
    }
    Fd fd(ConnectTcp("127.0.0.1", port));
    SSL* ssl = SSL_new(ctx);
    // SSL_set_fd does not take ownership: SSL_free leaves the socket open, and Fd closes it on
    // return.
    SSL_set_fd(ssl, fd.get());
    std::string result = "handshake failed";
    const Bytes request = Hex("0001 0000 0006 01 03 0009 0001");
    // With TLS 1.3 the client can finish its handshake before the server turns down a missing
    // certificate. A refusal may therefore appear as "no reply" as well as "handshake failed".
    if (SSL_connect(ssl) == 1 && SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0) {
        std::uint8_t buf[64];
        const int n = SSL_read(ssl, buf, sizeof buf);
        result = n > 0 ? ToHex(Bytes(buf, buf + n)) : "no reply";
    }
    SSL_free(ssl);
    SSL_CTX_free(ctx);
    return result;
}

TEST(SimLinks, TlsServesAndCanRequireAClientCertificate)
{
    TempDir dir;
    // -nodes leaves the key unencrypted, so neither openssl nor a later reader of the file asks
    // for a passphrase.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout " +
                             (dir / "key.pem") + " -out " + (dir / "cert.pem") + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    {
        SimProcess sim(
            {"--tls", "0", "--cert", dir / "cert.pem", "--key", dir / "key.pem", "--control", "0", "--quiet"});
        ASSERT_EQ(sim.Control("set hr 10 1234"), "ok");
        EXPECT_EQ(TlsExchange(sim.Port("listening tls"), "", ""), "00 01 00 00 00 05 01 03 02 04 D2");
    }
    // The self-signed certificate doubles as the CA, so a client that presents the same file is
    // accepted.
    SimProcess strict({"--tls", "0", "--cert", dir / "cert.pem", "--key", dir / "key.pem", "--ca", dir / "cert.pem",
                       "--require-client-cert", "--quiet"});
    // Checks just that no Modbus reply came, since the refusal can surface as either of two texts.
    EXPECT_NE(TlsExchange(strict.Port("listening tls"), "", "").substr(0, 5), "00 01");
    // Registers belong to one process: the 1234 set in the first simulator is gone, and register
    // 10 reads 0.
    EXPECT_EQ(TlsExchange(strict.Port("listening tls"), dir / "cert.pem", dir / "key.pem"),
              "00 01 00 00 00 05 01 03 02 00 00");
}

TEST(SimLinks, CommandLineErrorsAreReported)
{
    const std::string kvsim = std::string(KV_BUILD_DIR) + "/sim/kvsim";
    // In order: an unknown option, a port out of range, no endpoint, TLS without a certificate, an
    // unknown fault and a missing device. std::system waits for the child, so kvsim has to exit by
    // itself in each case.
    for (const std::string args :
         {"--tcp 0 --bogus", "--tcp 99999", "", "--tls 0", "--tcp 0 --fault nope", "--rtu /nonexistent/tty"}) {
        const int status = std::system((kvsim + " " + args + " >/dev/null 2>&1").c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << args;
    }
}

} // namespace
