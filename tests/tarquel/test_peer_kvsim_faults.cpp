// The library against kvsim with one fault switched on for one request: each
// row names the fault, the result code it must end in, and then the next
// exchange on the same link must work. Nothing may hang: every wait has a
// deadline well above the link's own timeout.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "peers/PeerFixture.h"
#include "peers/TarquelLink.h"

using namespace kvpeers;

namespace {

// openSim turns each value into both the kvsim arguments and the matching TqLink call, so a new
// value needs a case in both switches. Tcp and Telnet meet over a port read back from kvsim, Rtu
// and Ascii over a pty path.
enum class Wire
{
    Tcp,
    Rtu,
    Ascii,
    Telnet
};

struct FaultRow
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    Wire wire;
    const char* fault; // kvsim fault rule; applies to the first request only
    RequestHead head;
    // Either a TQ_ code or the bare exception code from the reply, such as 3 for "exception 3".
    int32_t expect;
    // The link's response timeout. Rows that trickle bytes raise it, up to 1500, so that the
    // checksum error or the success is seen and not a timeout.
    uint32_t timeoutMs = 300;
};

// Brings up kvsim on one wire and a library link to it.
struct SimLink
{
    // Declared before the link, so it is destroyed after it: the link goes away while its
    // simulator still runs.
    std::unique_ptr<Kvsim> sim;
    TqLink link;
    std::string error;
};

// Never returns null. A failure is left as text in error, and the link may then be unusable, so
// callers check error first. com is the port number for the two serial wires; Tcp and Telnet
// ignore it.
std::unique_ptr<SimLink> openSim(Wire wire, std::vector<std::string> extra, uint32_t timeoutMs, int com = 11)
{
    auto s = std::make_unique<SimLink>();
    std::vector<std::string> args;
    switch (wire) {
    case Wire::Tcp: args = {"--tcp", "0"}; break;
    case Wire::Rtu: args = {"--pty", "rtu"}; break;
    case Wire::Ascii: args = {"--pty", "ascii"}; break;
    case Wire::Telnet: args = {"--telnet", "0", "--framing", "rtu"}; break;
    }
    // The extras follow the wire's own arguments: Tcp with a fault gives --tcp 0 --fault "crc
    // next=1".
    args.insert(args.end(), extra.begin(), extra.end());
    s->sim = std::make_unique<Kvsim>(args);
    if (!s->sim->ok()) {
        s->error = "kvsim did not start (" + Kvsim::executable() + "): " + s->sim->log();
        return s;
    }
    // Mode 1 holds for three of the wires. Ascii alone changes it to 0, and has to do so before
    // the options are handed to TqLink::serial.
    LinkOptions o{.mode = 1, .timeout = timeoutMs};
    switch (wire) {
    case Wire::Tcp: s->link = TqLink::tcp(s->sim->port(), o); break;
    case Wire::Telnet: s->link = TqLink::telnet(s->sim->port(), o); break;
    case Wire::Rtu: s->link = TqLink::serial(com, s->sim->pathOf("pty"), o); break;
    case Wire::Ascii:
        o.mode = 0;
        s->link = TqLink::serial(com, s->sim->pathOf("pty"), o);
        break;
    }
    if (!s->link.waitUp())
        s->error = "link not up: " + s->link.describe() + "\n" + s->sim->log();
    return s;
}

// The exchange after a fault: a plain read that must succeed.
void expectLinkStillWorks(SimLink& s)
{
    // The fault rule was used up by the first request, so this read meets a kvsim that answers
    // normally. A failure here means the library kept something from the broken exchange.
    Exchange x = s.link.read(1, 3, 11, 2);
    EXPECT_EQ(x.result, 0) << "the exchange after the fault\n" << context(x) << "\n" << s.sim->log();
    EXPECT_EQ(CallbackHub::instance().pending(static_cast<uint32_t>(s.link.handle())), 0u)
        << "more than one callback for an exchange";
}

// Shorthand for the read rows, always unit 1; rows that write spell out their RequestHead.
RequestHead rd(uint8_t f, uint16_t a, uint16_t q)
{
    return RequestHead{1, f, a, q};
}

// The same damage can end differently by wire: a cut reply is a timeout over TCP but a checksum
// error over RTU. A foreign transaction or protocol id also ends in a timeout, because that frame
// is not taken as the answer. Exception codes pass through unchanged, even 200, but code 0 must
// become TQ_EXCEPTION_MALFORMED, since a result of 0 means success.
const FaultRow kRows[] = {
    // Modbus/TCP
    {"TcpNoReply", Wire::Tcp, "noreply", rd(3, 1, 4), TQ_TIMEOUT},
    {"TcpPartialFrame", Wire::Tcp, "partial 9", rd(3, 1, 4), TQ_TIMEOUT},
    {"TcpDelayWithinTimeout", Wire::Tcp, "delay 100", rd(3, 1, 4), TQ_OK},
    {"TcpWrongTransactionId", Wire::Tcp, "tid", rd(3, 1, 4), TQ_TIMEOUT},
    {"TcpWrongProtocolId", Wire::Tcp, "pid 1", rd(3, 1, 4), TQ_TIMEOUT},
    {"TcpWrongUnit", Wire::Tcp, "unit 9", rd(3, 1, 4), TQ_INVALID_SLAVE},
    {"TcpFunctionMismatch", Wire::Tcp, "function 4", rd(3, 1, 4), TQ_INVALID_FUNCTION},
    {"TcpExceptionKnown", Wire::Tcp, "exception 2", rd(3, 1, 4), 2},
    {"TcpExceptionUnknownCode", Wire::Tcp, "exception 200", rd(3, 1, 4), 200},
    {"TcpExceptionCodeZero", Wire::Tcp, "exception 0", rd(3, 1, 4), TQ_EXCEPTION_MALFORMED},
    {"TcpExceptionWithoutCode", Wire::Tcp, "bad-exception", rd(3, 1, 4), TQ_EXCEPTION_MALFORMED},
    {"TcpByteCountDisagrees", Wire::Tcp, "bytecount", rd(3, 1, 4), TQ_INVALID_LENGTH},
    {"TcpByteCountAbove127", Wire::Tcp, "bytecount-big 130", rd(3, 1, 4), TQ_INVALID_LENGTH},
    {"TcpCoilByteCountDisagrees", Wire::Tcp, "bytecount", rd(1, 1, 9), TQ_INVALID_LENGTH},
    {"TcpOnePointMoreThanAsked", Wire::Tcp, "quantity", rd(3, 1, 4), TQ_INVALID_LENGTH},
    {"TcpMbapLength0", Wire::Tcp, "length 0", rd(3, 1, 4), TQ_INVALID_LENGTH},
    {"TcpMbapLength1", Wire::Tcp, "length 1", rd(3, 1, 4), TQ_INVALID_LENGTH},
    {"TcpMbapLength300", Wire::Tcp, "length 300", rd(3, 1, 4), TQ_INVALID_LENGTH},
    {"TcpTwoRepliesInOneSegment", Wire::Tcp, "double", rd(3, 1, 4), TQ_OK},
    {"TcpTrailingGarbage", Wire::Tcp, "garbage-after 5", rd(3, 1, 4), TQ_OK},
    {"TcpEchoOtherAddress", Wire::Tcp, "address", RequestHead{1, 6, 20, 1}, TQ_INVALID_ADDRESS},
    {"TcpEchoOtherValue", Wire::Tcp, "echo-value", RequestHead{1, 6, 20, 1}, TQ_WRITE_FAILURE},
    {"TcpCoilEchoOtherValue", Wire::Tcp, "echo-value", RequestHead{1, 5, 20, 1}, TQ_WRITE_FAILURE},
    {"TcpMultiEchoOtherQuantity", Wire::Tcp, "quantity", RequestHead{1, 16, 20, 3}, TQ_WRITE_FAILURE},
    {"TcpMultiEchoOtherAddress", Wire::Tcp, "address", RequestHead{1, 15, 20, 9}, TQ_INVALID_ADDRESS},
    // RTU on a pty
    {"RtuBadCrc", Wire::Rtu, "crc", rd(3, 1, 4), TQ_CHECKSUM, 500},
    {"RtuGapInsideFrame", Wire::Rtu, "trickle 100", rd(3, 1, 1), TQ_CHECKSUM, 1500},
    {"RtuOneByteAtATime", Wire::Rtu, "trickle 2", rd(3, 1, 4), TQ_OK, 1000},
    {"RtuNoiseBeforeFrame", Wire::Rtu, "garbage-before 6", rd(3, 1, 4), TQ_OK, 500},
    {"RtuNoReply", Wire::Rtu, "noreply", rd(3, 1, 4), TQ_TIMEOUT, 300},
    {"RtuFrameBreaksOff", Wire::Rtu, "partial 4", rd(3, 1, 4), TQ_CHECKSUM, 500},
    {"RtuWrongUnit", Wire::Rtu, "unit 9", rd(3, 1, 4), TQ_INVALID_SLAVE, 500},
    {"RtuFunctionMismatch", Wire::Rtu, "function 4", rd(3, 1, 4), TQ_INVALID_FUNCTION, 500},
    {"RtuException", Wire::Rtu, "exception 3", rd(3, 1, 4), 3, 500},
    {"RtuByteCountAbove127", Wire::Rtu, "bytecount-big 130", rd(3, 1, 4), TQ_INVALID_LENGTH, 500},
    {"RtuEchoOtherValue", Wire::Rtu, "echo-value", RequestHead{1, 6, 20, 1}, TQ_WRITE_FAILURE, 500},
    // ASCII on a pty
    {"AsciiBadLrc", Wire::Ascii, "crc", rd(3, 1, 4), TQ_CHECKSUM, 500},
    {"AsciiNonHexCharacter", Wire::Ascii, "nonhex", rd(3, 1, 4), TQ_CHECKSUM, 500},
    {"AsciiColonInsideFrame", Wire::Ascii, "colon", rd(3, 1, 4), TQ_CHECKSUM, 500},
    {"AsciiNoReply", Wire::Ascii, "noreply", rd(3, 1, 4), TQ_TIMEOUT, 300},
    {"AsciiOneByteAtATime", Wire::Ascii, "trickle 2", rd(3, 1, 2), TQ_OK, 1000},
    {"AsciiNoiseBeforeFrame", Wire::Ascii, "garbage-before 6", rd(3, 1, 4), TQ_OK, 500},
    {"AsciiException", Wire::Ascii, "exception 2", rd(3, 1, 4), 2, 500},
    {"AsciiWrongUnit", Wire::Ascii, "unit 9", rd(3, 1, 4), TQ_INVALID_SLAVE, 500},
    // RTU frames through a TelNet terminal server
    {"TelnetBadCrc", Wire::Telnet, "crc", rd(3, 1, 4), TQ_CHECKSUM, 500},
    {"TelnetNoReply", Wire::Telnet, "noreply", rd(3, 1, 4), TQ_TIMEOUT, 300},
    {"TelnetException", Wire::Telnet, "exception 2", rd(3, 1, 4), 2, 500},
};

// Carries only the parameter type. Nothing is shared between rows: each one starts its own kvsim
// and link.
class KvsimFault : public ::testing::TestWithParam<FaultRow>
{
};

// Runs the faulted exchange, checks its code, then sends a plain read over the same link.
TEST_P(KvsimFault, EndsWithItsCodeAndTheLinkGoesOn)
{
    const FaultRow& row = GetParam();
    // The table leaves out the count: "crc" is sent as "crc next=1", which limits the fault to one
    // request and lets the follow-up succeed.
    auto s = openSim(row.wire, {"--fault", std::string(row.fault) + " next=1"}, row.timeoutMs);
    ASSERT_TRUE(s->error.empty()) << s->error;
    // One buffer serves all the rows. The write of 3 registers sends 0x1234, 1 and 0x5678; reads
    // have no use for it.
    std::vector<uint16_t> data(4000, 0);
    data[0] = 0x1234;
    data[1] = 1;
    data[2] = 0x5678;
    Exchange x = s->link.run(row.head, data);
    // Either the callback came or the start was refused. Neither means the exchange was lost, and
    // the result would say nothing.
    ASSERT_TRUE(x.called || x.started != 0) << context(x);
    EXPECT_EQ(x.result, row.expect) << context(x) << "\n" << s->sim->log();
    // Checked before the follow-up read, so that a surplus callback is blamed on the faulted
    // exchange and cannot be taken for the next one's.
    EXPECT_EQ(CallbackHub::instance().pending(static_cast<uint32_t>(s->link.handle())), 0u);
    expectLinkStillWorks(*s);
}

// Gives names such as Rows/KvsimFault.EndsWithItsCodeAndTheLinkGoesOn/TcpNoReply, which can be
// used to run a single row.
INSTANTIATE_TEST_SUITE_P(Rows, KvsimFault, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

// A reply that comes after the timeout lands while the next request waits:
// it must never be taken as that request's answer. Over TCP the transaction
// id tells them apart, so the waiting request gets its own reply.
TEST(KvsimLateReply, TcpNextRequestGetsItsOwnAnswer)
{
    // With a timeout of 300 ms, a reply held back for 450 ms arrives about 150 ms after the first
    // read has given up.
    auto s = openSim(Wire::Tcp, {"--control", "0", "--fault", "late 450 next=1"}, 300);
    ASSERT_TRUE(s->error.empty()) << s->error;
    // 4369 is 0x1111 and 8738 is 0x2222. rfind with position 0 only asks whether the answer begins
    // with "ok".
    ASSERT_EQ(s->sim->control("set hr 101 4369 8738").rfind("ok", 0), 0u) << s->sim->log();
    EXPECT_EQ(s->link.read(1, 3, 101, 2).result, TQ_TIMEOUT);
    Exchange x = s->link.read(1, 3, 201, 2);
    EXPECT_EQ(x.result, 0) << context(x);
    // Both reads ask for two registers, so the stale reply has the right shape. Taken by mistake,
    // it would show here as 0x1111 and 0x2222 instead of zeros.
    EXPECT_EQ(x.words[0], 0);
    EXPECT_EQ(x.words[1], 0);
    // Proves that the values were in the slave all along, so the first read's timeout did not come
    // from a failed set.
    Exchange y = s->link.read(1, 3, 101, 2);
    EXPECT_EQ(y.result, 0) << context(y);
    EXPECT_EQ(y.words[0], 0x1111);
    EXPECT_EQ(y.words[1], 0x2222);
}

// On a serial line only the shape of a frame can tell a stale reply from the
// awaited one: a stale 2-register reply while 3 registers are awaited must
// not become a successful answer.
TEST(KvsimLateReply, RtuStaleReplyOfAnotherShapeIsNotTheAnswer)
{
    auto s = openSim(Wire::Rtu, {"--control", "0", "--fault", "late 450 next=1"}, 300);
    ASSERT_TRUE(s->error.empty()) << s->error;
    ASSERT_EQ(s->sim->control("set hr 1 4369 8738 13107").rfind("ok", 0), 0u) << s->sim->log();
    EXPECT_EQ(s->link.read(1, 3, 1, 2).result, TQ_TIMEOUT);
    Exchange x = s->link.read(1, 3, 1, 3);
    // The second read may fail or succeed. A success must bring all three registers, though: the
    // stale reply has 4 data bytes where 6 are awaited, and could not supply 0x3333.
    if (x.result == 0) {
        EXPECT_EQ(int(x.head.quantity), 3);
        EXPECT_EQ(x.words[2], 0x3333) << context(x);
    }
    // Whatever became of the second read, the link must have recovered by now.
    Exchange y = s->link.read(1, 3, 1, 3);
    EXPECT_EQ(y.result, 0) << context(y);
    EXPECT_EQ(y.words[2], 0x3333);
}

// The one fault here after which the link must not go on: the connection itself is lost, so
// expectLinkStillWorks has no place in this test.
TEST(KvsimReset, MidExchangeGives269AndLinkDown)
{
    auto s = openSim(Wire::Tcp, {"--fault", "reset next=1"}, 500);
    ASSERT_TRUE(s->error.empty()) << s->error;
    Exchange x = s->link.read(1, 3, 1, 2);
    EXPECT_EQ(x.result, TQ_NOT_AVAILABLE) << context(x);
    // The link event is separate from the reply callback and may come later, hence the wait of up
    // to 2 seconds.
    EXPECT_TRUE(s->link.events().waitFor(TQ_EVENT_LINK_DOWN, s->link.handle(), 2s));
    // The link is gone: the next request is refused, not sent into the void.
    Exchange y = s->link.read(1, 3, 1, 2);
    EXPECT_EQ(y.result, TQ_NOT_AVAILABLE) << context(y);
}

// RTU framing puts raw 0xFF bytes on the line, while ASCII framing sends the same data as hex
// characters. Both must bring back the same words.
TEST(KvsimTelnet, DataBytesFFCrossTheTerminalServer)
{
    for (uint16_t mode : {uint16_t(1), uint16_t(0)}) {
        SCOPED_TRACE(mode ? "RTU framing" : "ASCII framing");
        Kvsim sim({"--telnet", "0", "--framing", mode ? "rtu" : "ascii"});
        ASSERT_TRUE(sim.ok()) << sim.log();
        TqLink link = TqLink::telnet(sim.port(), {.mode = mode, .timeout = 500});
        ASSERT_TRUE(link.waitUp()) << link.describe();
        // 0xFF is the TelNet IAC byte: it must be doubled on the way out and undoubled on the way in.
        const std::vector<uint16_t> values = {0xFFFF, 0x00FF, 0xFF00, 0xFFFE, 0x0DFF, 0xFF0A};
        // The header holds FF bytes too: unit 0xFF, and address 0x100, which goes out as 0x00FF
        // because addresses are 1-based. Among the data, FF FE would be read as a TelNet command
        // (IAC DONT) if the FF were not doubled, and 0D and 0A stand right beside an FF.
        Exchange w = link.write(0xFF, 16, 0xFF + 1, static_cast<uint16_t>(values.size()), values);
        ASSERT_EQ(w.result, 0) << context(w);
        Exchange r = link.read(0xFF, 3, 0xFF + 1, static_cast<uint16_t>(values.size()));
        ASSERT_EQ(r.result, 0) << context(r);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(r.words[i], values[i]) << i;
    }
}

// ---- quantities over the protocol limits are refused before anything is sent

struct LimitRow
{
    uint16_t mode; // 1 RTU, 3 Daniel RTU
    uint8_t function;
    // Matters in mode 3, where it decides the point size: 125 points pass at 5000, but 63 are
    // refused at 5001.
    uint16_t address;
    uint16_t quantity;
    int32_t expect; // 0: goes out and succeeds
};

// Mostly pairs: the largest quantity that passes and the first that does not. Function 3 stops at
// 125 registers, or 250 bytes; with 4-byte points 62 make 248 bytes and 63 would make 252.
// Function 16 stops at 246 bytes, so 61 points (244) pass and 62 (248) do not. The last row runs
// from 4900 to 5024 and is still expected to pass, so the start address counts.
const LimitRow kLimits[] = {
    {1, 1, 1, 2000, 0},
    {1, 1, 1, 2001, TQ_INVALID_LENGTH},
    {1, 2, 1, 2000, 0},
    {1, 2, 1, 2001, TQ_INVALID_LENGTH},
    {1, 3, 1, 125, 0},
    {1, 3, 1, 126, TQ_INVALID_LENGTH},
    {1, 4, 1, 125, 0},
    {1, 4, 1, 126, TQ_INVALID_LENGTH},
    {1, 15, 1, 1968, 0},
    {1, 15, 1, 1969, TQ_INVALID_LENGTH},
    {1, 16, 1, 123, 0},
    {1, 16, 1, 124, TQ_INVALID_LENGTH},
    {1, 3, 1, 0, TQ_INVALID_LENGTH},
    {1, 16, 1, 0, TQ_INVALID_LENGTH},
    {1, 65, 1, 62, 0},
    {1, 65, 1, 63, TQ_INVALID_LENGTH},
    // 32-bit points: half as many
    {3, 3, 5001, 62, 0},
    {3, 3, 5001, 63, TQ_INVALID_LENGTH},
    {3, 4, 5001, 62, 0},
    {3, 4, 5001, 63, TQ_INVALID_LENGTH},
    {3, 16, 5001, 61, 0},
    {3, 16, 5001, 62, TQ_INVALID_LENGTH},
    {3, 3, 7001, 63, TQ_INVALID_LENGTH},
    {3, 3, 5000, 125, 0},
    {3, 3, 4900, 125, 0},
};

TEST(KvsimLimits, OverTheLimitIsRefusedBeforeSending)
{
    auto plain = openSim(Wire::Rtu, {}, 1000, 13);
    ASSERT_TRUE(plain->error.empty()) << plain->error;
    // openSim opens RTU links in mode 1 only, so the mode 3 pair is put together by hand, on a COM
    // number of its own.
    auto daniel = std::make_unique<SimLink>();
    daniel->sim = std::make_unique<Kvsim>(std::vector<std::string>{"--pty", "rtu", "--daniel"});
    ASSERT_TRUE(daniel->sim->ok()) << daniel->sim->log();
    daniel->link = TqLink::serial(14, daniel->sim->pathOf("pty"), {.mode = 3, .timeout = 1000});
    ASSERT_TRUE(daniel->link.valid());
    const std::vector<uint16_t> data(4000, 1);
    for (const auto& r : kLimits) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + " function " + std::to_string(r.function) + " address " +
                     std::to_string(r.address) + " quantity " + std::to_string(r.quantity));
        TqLink& link = r.mode == 3 ? daniel->link : plain->link;
        const RequestHead h{1, r.function, r.address, r.quantity};
        // Starting and finishing are split here because a refusal shows in the start's own return
        // value, with no callback to wait for.
        const int32_t started = link.start(h, data);
        if (r.expect != 0) {
            EXPECT_EQ(started, r.expect);
            // Refused at once: no exchange, so no callback either.
            std::this_thread::sleep_for(20ms);
            // The short sleep gives a stray callback time to turn up; without it a count of zero
            // would prove little.
            EXPECT_EQ(CallbackHub::instance().pending(static_cast<uint32_t>(link.handle())), 0u);
            continue;
        }
        Exchange x = link.finish(started);
        EXPECT_EQ(x.result, 0) << context(x);
    }
}

// ---- TLS

TEST(KvsimTls, TrustedServerWithClientCertificateWorks)
{
    const Certs& c = Certs::shared();
    ASSERT_TRUE(c.ok()) << c.error();
    // The server insists on a client certificate, so a working link also shows that the library
    // presented its own.
    Kvsim sim({"--tls", "0", "--cert", c.serverCert, "--key", c.serverKey, "--ca", c.caCert, "--require-client-cert"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    TqLink link = TqLink::tls("localhost", sim.port(), c.clientCert, c.clientKey, {.timeout = 1000});
    ASSERT_TRUE(link.valid()) << link.describe() << "\n" << sim.log();
    ASSERT_EQ(link.write(1, 6, 9, 1, {77}).result, 0);
    Exchange x = link.read(1, 3, 9, 1);
    EXPECT_EQ(x.result, 0) << context(x);
    EXPECT_EQ(x.words[0], 77);
}

// The client side is the same as in the test above and only the server's certificate is bad. Each
// row must give an invalid handle together with an error text.
TEST(KvsimTls, BadServerCertificatesAreRefused)
{
    const Certs& c = Certs::shared();
    ASSERT_TRUE(c.ok()) << c.error();
    const struct
    {
        const char* why;
        std::string cert, key;
    } rows[] = {{"expired", c.expiredCert, c.expiredKey}, {"untrusted", c.untrustedCert, c.untrustedKey}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.why);
        Kvsim sim({"--tls", "0", "--cert", r.cert, "--key", r.key});
        ASSERT_TRUE(sim.ok()) << sim.log();
        TqLink link = TqLink::tls("localhost", sim.port(), c.clientCert, c.clientKey, {.timeout = 1000});
        EXPECT_FALSE(link.valid()) << "handle " << link.handle();
        EXPECT_FALSE(link.sslError().empty());
    }
}

// A refusal proves something only if the server really speaks TLS 1.1. The openssl client tries
// that first, and the test is skipped where it cannot be shown.
TEST(KvsimTls, ServerBelowTls12IsRefused)
{
    const Certs& c = Certs::shared();
    ASSERT_TRUE(c.ok()) << c.error();
    const uint16_t port = freeTcpPort();
    // OpenSSL 3 allows TLS 1.1 only at security level 0.
    Process server({"openssl", "s_server", "-quiet", "-accept", "127.0.0.1:" + std::to_string(port), "-cert",
                    c.serverCert, "-key", c.serverKey, "-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"});
    // Probe: does this OpenSSL really speak TLS 1.1 here?
    bool speaks11 = false;
    // Up to 20 tries, 100 ms apart, because the server needs a moment before it listens. A server
    // that has exited ends the loop early.
    for (int attempt = 0; attempt < 20 && !speaks11; ++attempt) {
        std::this_thread::sleep_for(100ms);
        if (!server.running())
            break;
        Process probe({"openssl", "s_client", "-connect", "127.0.0.1:" + std::to_string(port), "-tls1_1", "-cipher",
                       "DEFAULT@SECLEVEL=0", "-CAfile", c.caCert, "-brief"});
        // End of input makes s_client quit after the handshake instead of waiting for something to
        // send.
        probe.closeStdin();
        speaks11 = probe.waitFor("Protocol version: TLSv1.1", 2s).has_value();
        // A refused connection means the server is not listening yet, so try again. With any other
        // output, more tries would not help.
        if (!speaks11 && probe.output().find("connect:errno") == std::string::npos &&
            probe.output().find("Connection refused") == std::string::npos)
            break; // the server runs but will not do 1.1
    }
    if (!speaks11)
        GTEST_SKIP() << "this OpenSSL cannot serve TLS 1.1: " << server.output();
    TqLink link = TqLink::tls("localhost", port, c.clientCert, c.clientKey, {.timeout = 1000});
    EXPECT_FALSE(link.valid()) << "TLS 1.1 accepted";
    EXPECT_FALSE(link.sslError().empty());
}

TEST(KvsimTls, StalledHandshakeFailsWithinItsDeadline)
{
    const Certs& c = Certs::shared();
    ASSERT_TRUE(c.ok()) << c.error();
    SilentListener silent;
    ASSERT_TRUE(silent.ok());
    // Shared with the thread, which is detached: if the wait below fails and the test returns, the
    // promise must outlive this function. The thread's other values are captured by copy for the
    // same reason.
    auto done = std::make_shared<std::promise<int64_t>>();
    auto fut = done->get_future();
    std::thread([done, port = silent.port(), cert = c.clientCert, key = c.clientKey] {
        ConnectInfo ci{};
        ci.message = TQ_MSG_LINK_EVENT;
        ci.mode = 1;
        ci.timeout = 300;
        done->set_value(SecureConnect("localhost", std::to_string(port).c_str(), 0, &ci, cert.c_str(), key.c_str()));
    }).detach();
    // A hang shows as a failure here, not as a stuck test run.
    ASSERT_EQ(fut.wait_for(15s), std::future_status::ready) << "SecureConnect did not return";
    const int64_t h = fut.get();
    EXPECT_EQ(h, -1);
    // Reached with a handle only when the expectation above has failed; closing it keeps the stray
    // link out of later tests.
    if (h != -1)
        CloseConnection(h);
}

} // namespace
