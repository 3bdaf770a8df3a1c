/*
 * Asks devices one question at a time and judges their replies, either one probe per slave address
 * or a search for the answering ranges of one slave. Both modes run the same loop: Next picks the
 * question, Ask frames and sends it, Replied interprets the answer and posts Next again from the
 * event loop. In a range search the blocks to check form a stack, and a refused block is narrowed
 * through a single pending question before the next block is taken. Clearing the running flag ends
 * the loop, since late timers and replies then return at once.
 */
#include "scripts/DeviceScan.h"

#include "link/CLinkHub.h"
#include "link/ResultText.h"
#include "scripts/ScriptLink.h"

#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace {
constexpr uint8_t kReadCoils = 1;
constexpr uint8_t kReadInputs = 2;
constexpr uint8_t kReadHolding = 3;
constexpr uint8_t kReadInputRegisters = 4;
constexpr uint8_t kDiagnostics = 8;
constexpr uint8_t kReportSlaveId = 17;
constexpr uint8_t kEncapsulated = 43;
// Not a function code: it goes second in the PDU, right after function 43.
constexpr uint8_t kReadDeviceId = 14;
constexpr uint8_t kExceptionBit = 0x80;
constexpr int kIllegalAddress = 2;
constexpr int kIllegalValue = 3;
// What one read may ask for (the protocol's limits).
constexpr int kMostRegisters = 125;
constexpr int kMostBits = 2000;
constexpr uint16_t kEchoWord = 0xA55A;

// Decides how much one read may ask for: bit tables take kMostBits points, register tables
// kMostRegisters.
bool IsBitTable(int function)
{
    return function == kReadCoils || function == kReadInputs;
}

// Address and count go high byte first: function 3, address 300 and count 2 give 03 01 2C 00 02.
// The address is the 0-based wire address, one below the point number.
std::vector<uint8_t> ReadPdu(int function, int address, int count)
{
    return {static_cast<uint8_t>(function), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address),
            static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
}

// Printable text of identification bytes; others as \xNN.
QString Printable(const uint8_t* bytes, int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        const uint8_t c = bytes[i];
        if (c >= 0x20 && c < 0x7F)
            text += QLatin1Char(static_cast<char>(c));
        else
            text += QStringLiteral("\\x%1").arg(c, 2, 16, QLatin1Char('0'));
    }
    return text;
}

// The unit and PDU of a reply as the link delivered it; false when its check
// value is wrong or it is too short to hold a function code.
bool Unwrap(const Framing& framing, const uint8_t* bytes, int count, std::vector<uint8_t>* out)
{
    out->clear();
    if (!framing.CheckOk(bytes, count))
        return false;
    if (framing.Ascii()) {
        // ':' hex pairs LRC CR LF
        auto nibble = [](uint8_t c) -> int {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            return -1;
        };
        // Skips the colon and stops before the last four characters. A frame of 11 characters that
        // carries 01 83 02 has its data at 1 to 6, so i takes 1, 3 and 5 and the check value at 7
        // and 8 is left out.
        for (int i = 1; i + 1 < count - 4; i += 2) {
            const int hi = nibble(bytes[i]);
            const int lo = nibble(bytes[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out->push_back(static_cast<uint8_t>(hi << 4 | lo));
        }
    } else {
        // The last two bytes are the check value. The clamp keeps the end from falling before the
        // start when fewer than two bytes came.
        out->assign(bytes, bytes + std::max(0, count - 2));
    }
    return out->size() >= 2;
}
} // namespace

bool DeviceScan::ParseProbe(const QString& text, Probe* probe, QString* error)
{
    const QString t = text.trimmed().toLower();
    Probe p;
    if (t == QLatin1String("id")) {
        p.kind = ProbeKind::DeviceId;
    } else if (t == QLatin1String("report")) {
        p.kind = ProbeKind::ReportId;
    } else if (t == QLatin1String("echo")) {
        p.kind = ProbeKind::Echo;
    } else if (t.startsWith(QLatin1String("read:"))) {
        // The reference digit, then the point number: 40001, 400001, 10001.
        static const QRegularExpression form(QStringLiteral("^read:([0134])(\\d{4,5})$"));
        // The first digit picks the table and the rest is the point: 40001 and 400001 both mean
        // point 1, wire address 0. At most five digits follow, so the conversion cannot overflow,
        // and 40000 is refused because points start at 1.
        const QRegularExpressionMatch m = form.match(t);
        const int point = m.hasMatch() ? m.captured(2).toInt() : 0;
        if (!m.hasMatch() || point < 1 || point > 65536) {
            *error = QStringLiteral("a read probe is read:NXXXX with N the table (0 coils, 1 inputs, 3 input "
                                    "registers, 4 holding registers) and XXXX the point, 1 to 65536: not %1")
                         .arg(text);
            return false;
        }
        const int digit = m.captured(1).toInt();
        p.function = digit == 0   ? kReadCoils
                     : digit == 1 ? kReadInputs
                     : digit == 3 ? kReadInputRegisters
                                  : kReadHolding;
        p.address = static_cast<uint16_t>(point - 1);
    } else {
        *error = QStringLiteral("the probe is read:40001, id, report or echo, not %1").arg(text);
        return false;
    }
    *probe = p;
    return true;
}

QString DeviceScan::ProbeText(const Probe& probe)
{
    switch (probe.kind) {
    case ProbeKind::DeviceId: return QStringLiteral("Read Device Identification");
    case ProbeKind::ReportId: return QStringLiteral("Report Slave ID");
    case ProbeKind::Echo: return QStringLiteral("Diagnostics echo");
    case ProbeKind::Read: break;
    }
    // The reverse of ParseProbe: address 0 of the holding registers shows as 40001, and address
    // 9999 as 410000, since the point is padded to four digits but never cut.
    const int digit = probe.function == kReadCoils            ? 0
                      : probe.function == kReadInputs         ? 1
                      : probe.function == kReadInputRegisters ? 3
                                                              : 4;
    return QStringLiteral("Read %1 %2%3")
        .arg(TableName(probe.function))
        .arg(digit)
        .arg(probe.address + 1, 4, 10, QLatin1Char('0'));
}

QString DeviceScan::ExceptionText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("illegal function");
    case 2: return QStringLiteral("illegal data address");
    case 3: return QStringLiteral("illegal data value");
    case 4: return QStringLiteral("slave device failure");
    case 5: return QStringLiteral("acknowledge");
    case 6: return QStringLiteral("slave device busy");
    case 8: return QStringLiteral("memory parity error");
    case 10: return QStringLiteral("gateway path unavailable");
    case 11: return QStringLiteral("gateway target device failed to respond");
    default: return QStringLiteral("exception %1").arg(code);
    }
}

QString DeviceScan::OutcomeText(const Result& r)
{
    switch (r.outcome) {
    case Outcome::Answered: return QStringLiteral("answered");
    case Outcome::Exception: return QStringLiteral("exception %1").arg(r.exception);
    case Outcome::Silent: return QStringLiteral("no answer");
    case Outcome::Garbled: return QStringLiteral("bad reply");
    }
    return {};
}

// Keeps the order given and drops repeats: "5,1-3,2" gives 5, 1, 2, 3. Empty parts between commas
// are skipped, while "-5" fails because nothing stands before the dash. The output list is written
// only on success.
bool DeviceScan::ParseSlaves(const QString& text, std::vector<int>* slaves, QString* error)
{
    std::vector<int> list;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList ends = part.trimmed().split(QLatin1Char('-'));
        bool ok1 = false;
        bool ok2 = true;
        const int from = ends.value(0).trimmed().toInt(&ok1);
        const int to = ends.size() == 2 ? ends[1].trimmed().toInt(&ok2) : from;
        if (ends.size() > 2 || !ok1 || !ok2 || from < 0 || to > 255 || from > to) {
            *error = QStringLiteral("slave addresses are 0 to 255, as 1-247 or 1,5,10-20: not %1").arg(text);
            return false;
        }
        for (int s = from; s <= to; ++s)
            if (std::find(list.begin(), list.end(), s) == list.end())
                list.push_back(s);
    }
    if (list.empty()) {
        *error = QStringLiteral("no slave address to scan");
        return false;
    }
    *slaves = std::move(list);
    return true;
}

QString DeviceScan::TableName(int function)
{
    switch (function) {
    case kReadCoils: return QStringLiteral("coils");
    case kReadInputs: return QStringLiteral("inputs");
    case kReadInputRegisters: return QStringLiteral("input registers");
    default: return QStringLiteral("holding registers");
    }
}

QString DeviceScan::RangesText(int function, const std::vector<Range>& ranges)
{
    QStringList parts;
    for (const Range& r : ranges)
        if (r.function == function)
            parts << (r.first == r.last ? QString::number(r.first) : QStringLiteral("%1-%2").arg(r.first).arg(r.last));
    return QStringLiteral("%1 %2").arg(TableName(function),
                                       parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", ")));
}

DeviceScan::DeviceScan(CLinkHub& hub, int32_t ownerId, const QByteArray& connection, Framing framing)
    : hub_(hub), connection_(connection), framing_(framing),
      link_(std::make_unique<ScriptLink>(hub, ownerId, connection))
{
    link_->SetReplyHandler([this](int code, const uint8_t* bytes, int count) { Replied(code, bytes, count); });
    // The round trip on the wire: from the last byte sent to the first
    // received, without the time the question waited in the queue.
    link_->SetFramesHandler([this](const std::vector<LinkFrame>& frames) {
        // A later sent frame replaces the earlier time, and received frames before the first sent
        // one are passed over. Sent at 1000 and 1500 us and received at 21500 us gives 20 ms.
        int64_t sent = -1;
        for (const LinkFrame& f : frames) {
            if (f.direction == 0)
                sent = f.timeUs;
            else if (sent >= 0 && f.timeUs >= sent) {
                wireMs_ = (f.timeUs - sent) / 1000.0;
                break;
            }
        }
    });
}

// Defined here because the header only declares ScriptLink, and the unique_ptr needs the complete
// type to delete it.
DeviceScan::~DeviceScan() = default;

void DeviceScan::Start(const std::vector<int>& slaves, const Probe& probe)
{
    slaves_ = slaves;
    probe_ = probe;
    next_ = 0;
    done = found = requests = 0;
    total = static_cast<int>(slaves.size());
    running = true;
    ranging = false;
    // The first question waits for the event loop, so no signal is emitted before Start returns.
    // An empty list simply finishes on that first call.
    QTimer::singleShot(0, this, [this] { Next(); });
}

void DeviceScan::FindRanges(int slave, const std::vector<int>& functions, int span, int maxRequests)
{
    rangeSlave_ = slave;
    // Leftovers of a stopped search must go: a pending question would otherwise be asked before
    // the first block.
    narrow_ = Narrowing{};
    pending_ = false;
    checks_.clear();
    ranges_.clear();
    span = std::clamp(span, 1, 65536);
    // Whole blocks first, in address order; a block refused with exception 02
    // is halved until the parts that answer are found.
    for (auto f = functions.rbegin(); f != functions.rend(); ++f) {
        // The checks are taken from the back, so tables and blocks are pushed in reverse. For
        // holding registers and a span of 300 the blocks start at 0, 125 and 250, the last one 50
        // long, and the one at 0 ends up nearest the back.
        const int block = IsBitTable(*f) ? kMostBits : kMostRegisters;
        std::vector<Check> table;
        for (int first = 0; first < span; first += block)
            table.push_back({*f, first, std::min(block, span - first)});
        checks_.insert(checks_.end(), table.rbegin(), table.rend());
    }
    done = found = requests = 0;
    total = static_cast<int>(checks_.size());
    maxRequests_ = maxRequests;
    running = true;
    ranging = true;
    QTimer::singleShot(0, this, [this] { Next(); });
}

void DeviceScan::Stop()
{
    if (running)
        Finish(QStringLiteral("stopped"));
}

void DeviceScan::Finish(const QString& reason)
{
    // Cleared before the cancel and the signal, so that a reply arriving meanwhile is ignored and
    // a slot on finished already sees the scan as ended.
    running = false;
    link_->Cancel();
    emit finished(reason);
}

void DeviceScan::Next()
{
    if (!running)
        return;
    if (ranging) {
        // Completion is tested before the request limit, so a search whose last needed request
        // just uses up the limit still ends with an empty reason.
        if (checks_.empty() && !pending_)
            return Finish({});
        if (requests >= maxRequests_)
            return Finish(QStringLiteral("request limit of %1 reached").arg(maxRequests_));
        // A pending question belongs to the block in current_, so it must be asked before another
        // block replaces that one.
        if (pending_) {
            pending_ = false;
            return AskRange(pendingFirst_, pendingLast_);
        }
        current_ = checks_.back();
        checks_.pop_back();
        return AskRange(current_.first, current_.first + current_.count - 1);
    }
    if (next_ >= slaves_.size())
        return Finish({});
    const int slave = slaves_[next_++];
    switch (probe_.kind) {
    case ProbeKind::Read: return Ask(slave, ReadPdu(probe_.function, probe_.address, 1));
    case ProbeKind::ReportId: return Ask(slave, {kReportSlaveId});
    case ProbeKind::DeviceId: return Ask(slave, {kEncapsulated, kReadDeviceId, 0x01, 0x00});
    case ProbeKind::Echo:
        return Ask(slave, {kDiagnostics, 0, 0, static_cast<uint8_t>(kEchoWord >> 8), static_cast<uint8_t>(kEchoWord)});
    }
}

void DeviceScan::Ask(int slave, const std::vector<uint8_t>& pdu)
{
    asked_ = slave;
    // Unit and PDU are kept unframed, because Interpret compares the reply with them.
    question_.assign(1, static_cast<uint8_t>(slave));
    question_.insert(question_.end(), pdu.begin(), pdu.end());
    uint8_t frame[Framing::kFrameRoom];
    const int length =
        framing_.BuildRequest(question_.data(), static_cast<int>(question_.size()), frame, Framing::kFrameRoom);
    ++requests;
    // A negative value means no wire time yet; unless the frames handler sets it, Replied falls
    // back on the clock started here.
    wireMs_ = -1;
    clock_.start();
    // A refused send takes the same path as a reply, with the refusal as its code. Replied only
    // posts Next, so repeated refusals do not nest.
    const int refused = link_->Send(frame, length);
    if (refused != 0)
        Replied(refused, nullptr, 0);
}

void DeviceScan::Replied(int code, const uint8_t* bytes, int count)
{
    if (!running)
        return;
    // A range search always sends reads, while probe_ may still hold the kind of an earlier
    // address scan.
    Result r = Interpret(framing_, ranging ? ProbeKind::Read : probe_.kind, question_, code, bytes, count);
    r.ms = wireMs_ >= 0 ? wireMs_ : clock_.nsecsElapsed() / 1e6;
    // A link that is gone ends the scan: no address after it would answer.
    if (code != 0 && !hub_.IsConnectionOpen(connection_)) {
        emit progress(done, total, found);
        return Finish(ResultText(code).isEmpty() ? QStringLiteral("the connection closed") : ResultText(code));
    }
    if (ranging) {
        RangeReplied(r);
    } else {
        ++done;
        if (r.Present())
            ++found;
        emit result(r);
    }
    emit progress(done, total, found);
    // The next question goes out from the event loop, not from inside the
    // link's answer.
    QTimer::singleShot(0, this, [this] { Next(); });
}

DeviceScan::Result DeviceScan::Interpret(const Framing& framing, ProbeKind kind, const std::vector<uint8_t>& question,
                                         int code, const uint8_t* bytes, int count)
{
    Result r;
    r.slave = question.empty() ? 0 : question[0];
    std::vector<uint8_t> pdu;
    const bool garbled = code == 0 && (bytes == nullptr || !Unwrap(framing, bytes, count, &pdu));
    if (code != 0) {
        r.outcome = code == ResultCode::Timeout ? Outcome::Silent : Outcome::Garbled;
        r.detail = ResultText(code);
        return r;
    }
    // The reply must come from the slave asked, for the function asked.
    if (garbled || question.size() < 2 || pdu.size() < 2 || pdu[0] != question[0] || (pdu[1] & 0x7F) != question[1]) {
        r.outcome = Outcome::Garbled;
        r.detail = QStringLiteral("a reply that does not fit the question");
        return r;
    }
    if (pdu[1] & kExceptionBit) {
        r.outcome = Outcome::Exception;
        r.exception = pdu.size() > 2 ? pdu[2] : 0;
        r.detail = ExceptionText(r.exception);
        return r;
    }
    r.outcome = Outcome::Answered;
    const uint8_t* body = pdu.data() + 2;
    const int size = static_cast<int>(pdu.size()) - 2;
    switch (kind) {
    case ProbeKind::ReportId:
        // The first byte announces the length, but no more is read than the reply really holds.
        if (size >= 1)
            r.detail = Printable(body + 1, std::min<int>(body[0], size - 1));
        break;
    case ProbeKind::DeviceId: {
        // MEI type, read code, conformity, more follows, next id, count, objects.
        QStringList objects;
        // Each object is an id byte, a length byte and its text. With 11 bytes and a first length
        // of 3, the object ends exactly at 6 + 2 + 3 = 11 and is kept; one that would run past the
        // end stops the loop, and those before it stay.
        int at = 6;
        const int count = size >= 6 ? body[5] : 0;
        for (int i = 0; i < count && at + 2 <= size; ++i) {
            const int length = body[at + 1];
            if (at + 2 + length > size)
                break;
            objects << Printable(body + at + 2, length);
            at += 2 + length;
        }
        r.detail = objects.join(QStringLiteral(" / "));
        break;
    }
    case ProbeKind::Echo:
        // The whole reply must equal the question, unit and function included.
        if (pdu != question) {
            r.outcome = Outcome::Garbled;
            r.detail = QStringLiteral("the echo differs from the question");
        }
        break;
    case ProbeKind::Read: break;
    }
    return r;
}

void DeviceScan::Pend(int first, int last)
{
    pending_ = true;
    pendingFirst_ = first;
    pendingLast_ = last;
}

void DeviceScan::AskRange(int first, int last)
{
    askedFirst_ = first;
    askedLast_ = last;
    Ask(rangeSlave_, ReadPdu(current_.function, first, last - first + 1));
}

// Leaves the phase at Block and nothing pending once the block is used up. Callers test for that
// to know the block is finished.
void DeviceScan::NextPoint()
{
    Narrowing& n = narrow_;
    if (n.point >= n.end) {
        n.phase = Phase::Block;
        return;
    }
    n.phase = Phase::Point;
    Pend(n.point, n.point);
}

// Advances the search by one answer: it adds a range, pends the next question of the current
// block, or leaves Next to take another block. Bounds are 0-based wire addresses until addRange
// stores 1-based points. Inside a block, an answer other than a normal one, even a timeout, counts
// as not answering.
void DeviceScan::RangeReplied(const Result& r)
{
    const Check c = current_;
    Narrowing& n = narrow_;
    const bool ok = r.outcome == Outcome::Answered;
    auto addRange = [&](int first, int last) {
        // Joined to the range before it when they touch.
        if (!ranges_.empty() && ranges_.back().function == c.function && ranges_.back().last + 1 == first)
            ranges_.back().last = last;
        else
            ranges_.push_back({c.function, first, last});
        ++found;
    };
    auto tableDone = [&] {
        // A table is reported once no block of it is left on the stack, so its ranges come out
        // joined.
        if (checks_.empty() || checks_.back().function != c.function)
            for (const Range& range : ranges_)
                if (range.function == c.function)
                    emit rangeFound(range);
    };
    ++done;
    switch (n.phase) {
    case Phase::Block:
        if (ok) {
            addRange(c.first + 1, c.first + c.count);
        } else if (r.outcome == Outcome::Exception && r.exception == 1) {
            // The device has no such table.
            while (!checks_.empty() && checks_.back().function == c.function)
                checks_.pop_back();
        } else if (r.outcome == Outcome::Exception &&
                   (r.exception == kIllegalAddress || r.exception == kIllegalValue)) {
            n = Narrowing{};
            n.end = c.first + c.count;
            // Tries start at the block's first address; lastInvalid lies just before it, so a part
            // may begin right there.
            n.point = c.first;
            n.lastInvalid = c.first - 1;
            NextPoint();
            return;
        }
        tableDone();
        return;
    case Phase::Point:
        if (ok) {
            // Where does this part begin (after the last point known dead)?
            n.phase = Phase::Left;
            n.lo = n.lastInvalid + 1;
            n.hi = n.point;
            break;
        }
        n.lastInvalid = n.point;
        n.point += kPointStride;
        NextPoint();
        if (n.phase == Phase::Block)
            tableDone();
        return;
    case Phase::Left:
        if (ok)
            n.hi = askedFirst_;
        else
            n.lo = askedFirst_ + 1;
        break;
    case Phase::Right:
        if (ok)
            n.lo = askedLast_;
        else
            n.hi = askedLast_ - 1;
        break;
    }
    // Reads from the middle up to the answering point. If 5 to 20 answer and point 8 was hit after
    // 0 failed, lo is 1 and hi is 8: reading 4-8 fails, 6-8 and 5-8 answer, and the start is 5.
    if (n.phase == Phase::Left) {
        if (n.lo < n.hi)
            return Pend((n.lo + n.hi) / 2, n.point);
        n.start = n.lo;
        n.phase = Phase::Right;
        n.lo = n.point;
        n.hi = std::min(n.end - 1, n.start + (IsBitTable(c.function) ? kMostBits : kMostRegisters) - 1);
    }
    // The middle is rounded up here, since an answer sets lo to it: with lo 20 and hi 21, rounding
    // down would ask for 20 forever. In the example 21 is refused, hi drops to 20 and the range
    // becomes points 6-21.
    if (n.lo < n.hi)
        return Pend(n.start, (n.lo + n.hi + 1) / 2);
    addRange(n.start + 1, n.lo + 1);
    // The address after the range was refused or lies past the block, so the next try skips it.
    n.lastInvalid = n.lo + 1;
    n.point = n.lo + 2;
    NextPoint();
    if (n.phase == Phase::Block)
        tableDone();
}
