#include "scripts/ScriptMessage.h"

#include "scripts/Framing.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Hexadecimal digits from the start (after blanks); stops at the first other
// character; wraps past 32 bits.
uint32_t HexPrefix(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    uint32_t v = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p)
        v = v * 16 + static_cast<uint32_t>(d);
    return v;
}

// Signed decimal from the start (blanks, sign, digits); 0 without digits.
// Values past 32 bits are held at the end of the range; up to 4294967295 is
// taken as the unsigned value it names.
int64_t DecimalPrefix(const char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t v = 0;
    // Capping at 2^33 on every digit keeps v * 10 far from 64-bit overflow, while the result stays
    // beyond 32 bits so that callers' clamps still see it as out of range.
    for (; *p >= '0' && *p <= '9'; ++p)
        v = std::min<int64_t>(v * 10 + (*p - '0'), int64_t(1) << 33);
    return negative ? -v : v;
}

// Keeps the bit pattern of either reading: "-1" and "4294967295" both give 0xFFFFFFFF, and
// anything below INT32_MIN gives 0x80000000.
uint32_t DecimalBits(const QByteArray& field)
{
    const int64_t v = std::clamp<int64_t>(DecimalPrefix(field.constData()), INT32_MIN, UINT32_MAX);
    return static_cast<uint32_t>(v);
}

float DecimalFloat(const QByteArray& field)
{
    const char* p = field.constData();
    while (*p == ' ' || *p == '\t')
        ++p;
    // The sign is stepped over only for this test; strtof gets the text with its sign and would
    // otherwise accept a hexadecimal number.
    const char* digits = p + ((*p == '+' || *p == '-') ? 1 : 0);
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        return 0.0f; // no hexadecimal floats
    return std::strtof(p, nullptr);
}

void Put16(QByteArray& out, uint32_t v)
{
    out.append(static_cast<char>((v >> 8) & 0xFF));
    out.append(static_cast<char>(v & 0xFF));
}

// Rounds up for positive b: 9 bits in bytes of 8 is (9 + 7) / 8 = 2.
int CeilDiv(int a, int b)
{
    return (a + b - 1) / b;
}

// Both lengths are zeroed so that a refused entry never offers a half-built frame.
void Refuse(ScriptEntry& e, const QString& text)
{
    e.result = StepResult::ParseError;
    e.errorText = text;
    e.outLength = 0;
    e.expectedLength = 0;
}

// 0 means that the control asks for no exception reply; Build uses it as the condition.
int ExceptionCode(ScriptControl c)
{
    switch (c) {
    case ScriptControl::Exception1: return 1;
    case ScriptControl::Exception2: return 2;
    case ScriptControl::Exception3: return 3;
    case ScriptControl::Exception4: return 4;
    case ScriptControl::Exception6: return 6;
    default: return 0;
    }
}

} // namespace

int32_t ScriptMessage::Decimal(const QByteArray& field)
{
    return static_cast<int32_t>(std::clamp<int64_t>(DecimalPrefix(field.constData()), INT32_MIN, INT32_MAX));
}

int32_t ScriptMessage::Address(const QByteArray& field)
{
    // Only a lower-case x counts: "0x10" gives 16, while "0X10" is read as decimal and stops after
    // the 0.
    const qsizetype x = field.indexOf('x');
    if (x >= 0)
        return static_cast<int32_t>(HexPrefix(field.constData() + x + 1));
    return Decimal(field);
}

bool ScriptMessage::IsBitFunction(int function)
{
    return function == 0 || function == 1 || function == 2 || function == 5 || function == 15;
}

uint32_t ScriptMessage::FieldValue(const QByteArray& field, bool* isFloat)
{
    if (isFloat)
        *isFloat = false;
    if (field.isEmpty())
        return 0;
    // The point is looked for before the x, so a field holding both is treated as a float and
    // comes out as 0 if it starts like a hexadecimal number.
    if (field.contains('.')) {
        if (isFloat)
            *isFloat = true;
        const float f = DecimalFloat(field);
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        return bits;
    }
    const qsizetype x = field.indexOf('x');
    if (x >= 0)
        return HexPrefix(field.constData() + x + 1);
    return DecimalBits(field);
}

// For 0x12345678 the bit order gives 78 56 34 12 and the register order 56 78 12 34. The float
// 1.0, 0x3F800000, gives 00 00 3F 80 in either case.
std::array<uint8_t, 4> ScriptMessage::FieldBytes(const QByteArray& field, bool bitOrder)
{
    bool isFloat = false;
    const uint32_t v = FieldValue(field, &isFloat);
    if (bitOrder && !isFloat)
        return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return {uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24), uint8_t(v >> 16)};
}

// Each field supplies up to four bytes, and what is left of the last one is dropped: a count of 6
// takes all of the first field and two bytes of the second.
QByteArray ScriptMessage::TakeBytes(const QList<QByteArray>& fields, int count, bool bitOrder)
{
    QByteArray out;
    out.reserve(count);
    for (int i = 0; out.size() < count; ++i) {
        const auto bytes = FieldBytes(i < fields.size() ? fields[i] : QByteArray("0"), bitOrder);
        for (int k = 0; k < 4 && out.size() < count; ++k)
            out.append(static_cast<char>(bytes[static_cast<std::size_t>(k)]));
    }
    return out;
}

bool ScriptMessage::Build(ScriptEntry& e, const Framing& framing)
{
    e.outLength = 0;
    e.expectedLength = 0;
    const int f = e.function;
    const bool bits = IsBitFunction(f);
    // 1-based point numbers 1 to 65536 (0 stands for 65536) fit the frame's
    // 16 bits; a larger or negative number would silently address another point.
    const bool addressed = f != 7 && f != 8 && f != 17 && f != 67;
    if (addressed && (e.address < 0 || e.address > 65536)) {
        Refuse(e, QStringLiteral("Invalid Address, (%1)").arg(e.address));
        return false;
    }
    const uint32_t a = static_cast<uint32_t>(int64_t(e.address) - 1) & 0xFFFF;
    const int q = e.quantity;
    const bool wantsData = e.control == ScriptControl::Compare || e.control == ScriptControl::LengthOnly;
    const QString badLength = f == 67 ? QStringLiteral("Invalid Number of Bytes, (%1)").arg(q)
                                      : QStringLiteral("Invalid data Length, (%1)").arg(q);

    // The byte count of the frames, where one is carried: it must fit 8 bits.
    const bool counted = (f >= 0 && f <= 4) || f == 15 || f == 16 || f == 67;
    if (counted && (q <= 0 || q > 65535)) {
        Refuse(e, badLength);
        return false;
    }
    int n = 0;
    if (f <= 2)
        n = CeilDiv(q, 8);
    else if (f <= 4)
        n = 2 * q;
    else if (f == 15)
        n = CeilDiv(q, 8);
    else if (f == 16)
        n = 2 * q;
    else if (f == 67)
        n = q;
    const bool countInRequest = f == 15 || f == 16;
    const bool countInReply = (f <= 4 || f == 67) && wantsData;
    if ((countInRequest || countInReply) && n > 255) {
        Refuse(e, badLength);
        return false;
    }

    QByteArray request;
    request.append(static_cast<char>(e.node & 0xFF));
    request.append(static_cast<char>(f & 0xFF));
    switch (f) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        Put16(request, a);
        Put16(request, static_cast<uint32_t>(q));
        break;
    case 5: {
        Put16(request, a);
        const bool on = TakeBytes(e.dataFields, 1, true).at(0) != 0;
        Put16(request, on ? 0xFF00 : 0x0000);
        break;
    }
    case 6:
        Put16(request, a);
        request += TakeBytes(e.dataFields, 2, false);
        break;
    case 8:
        Put16(request, static_cast<uint32_t>(e.subfunction));
        if (e.subfunction == 0)
            request += TakeBytes(e.dataFields, 2, false);
        else
            Put16(request, 0);
        break;
    case 15:
    case 16:
        Put16(request, a);
        Put16(request, static_cast<uint32_t>(q));
        request.append(static_cast<char>(n));
        request += TakeBytes(e.dataFields, n, bits);
        break;
    case 67:
        Put16(request, static_cast<uint32_t>(e.address));
        Put16(request, static_cast<uint32_t>(q));
        break;
    default: break; // 7, 17: no body
    }

    QByteArray expected;
    if (const int code = ExceptionCode(e.control)) {
        expected.append(static_cast<char>(e.node & 0xFF));
        expected.append(static_cast<char>((f + 0x80) & 0xFF));
        expected.append(static_cast<char>(code));
    } else if (wantsData) {
        expected.append(static_cast<char>(e.node & 0xFF));
        expected.append(static_cast<char>(f & 0xFF));
        switch (f) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 67:
            expected.append(static_cast<char>(n));
            expected += TakeBytes(e.expectedFields, n, bits);
            break;
        case 5:
        case 6: expected.clear(); break; // the request itself, below
        case 7: expected += TakeBytes(e.expectedFields, 1, false); break;
        case 8:
            Put16(expected, static_cast<uint32_t>(e.subfunction));
            if (e.subfunction == 0)
                expected += TakeBytes(e.dataFields, 2, false);
            else if (e.subfunction == 10)
                Put16(expected, 0);
            else
                expected += TakeBytes(e.expectedFields, 2, false);
            break;
        case 15:
        case 16:
            Put16(expected, a);
            Put16(expected, static_cast<uint32_t>(q));
            break;
        case 17: {
            const QByteArray twelve = TakeBytes(e.expectedFields, 12, false);
            expected.append(char(5));
            for (int k : {1, 5, 11, 8, 9})
                expected.append(twelve.at(k));
            break;
        }
        default: break;
        }
    }

    const auto* reqBytes = reinterpret_cast<const uint8_t*>(request.constData());
    e.outLength = framing.BuildRequest(reqBytes, int(request.size()), e.outFrame.data(), ScriptEntry::kFrameRoom);
    if (e.outLength == 0) {
        Refuse(
            e,
            QStringLiteral("Frame Too Long, (%1)").arg(framing.Binary() ? request.size() + 2 : 2 * request.size() + 5));
        return false;
    }
    if (wantsData && (f == 5 || f == 6)) {
        // The echo of the request: on modbus/TCP without the CRC.
        const int length = framing.Tcp() ? e.outLength - 2 : e.outLength;
        std::copy_n(e.outFrame.begin(), length, e.expectedFrame.begin());
        e.expectedLength = length;
    } else if (!expected.isEmpty()) {
        const auto* expBytes = reinterpret_cast<const uint8_t*>(expected.constData());
        e.expectedLength =
            framing.BuildExpected(expBytes, int(expected.size()), e.expectedFrame.data(), ScriptEntry::kFrameRoom);
        if (e.expectedLength == 0) {
            const qsizetype size = framing.Ascii() ? 2 * expected.size() + 5
                                   : framing.Tcp() ? expected.size()
                                                   : expected.size() + 2;
            Refuse(e, QStringLiteral("Frame Too Long, (%1)").arg(size));
            return false;
        }
    }
    return true;
}

StepResult ScriptMessage::Check(const ScriptEntry& e, const Framing& framing, const uint8_t* reply, int length)
{
    if (e.result == StepResult::ParseError)
        return StepResult::ParseError;
    const int in = framing.ReplyBody(reply, length);
    // Equal lengths are required before any content is read, which keeps the loops below within
    // the reply. Where no reply is expected, expectedLength is 0 and only an empty body passes.
    if (in != e.expectedLength)
        return StepResult::UnexpectedResponse;
    if (e.control == ScriptControl::LengthOnly)
        return StepResult::Passed;
    // With a tolerance, register values alone are compared. A binary reply has three bytes before
    // them and, except on TCP, two CRC bytes after: nine bytes hold (9 - 5) / 2 = 2 registers.
    // ASCII has seven characters before and four after, so 19 characters hold (19 - 11) / 4 = 2.
    if (e.control == ScriptControl::Compare && e.tolerance > 0) {
        const uint8_t* x = e.expectedFrame.data();
        int count = 0;
        int offset = 0;
        int width = 0;
        if (framing.Binary()) {
            count = (e.expectedLength - (framing.Tcp() ? 3 : 5)) / 2;
            offset = 3;
            width = 2;
        } else {
            count = (e.expectedLength - 11) / 4;
            offset = 7;
            width = 4;
        }
        // Registers are read as unsigned 16-bit values, from two bytes or four hexadecimal
        // characters; a character that is no digit counts as 0.
        const auto value = [&](const uint8_t* frame, int k) {
            const uint8_t* p = frame + offset + k * width;
            if (width == 2)
                return int(p[0]) << 8 | p[1];
            int v = 0;
            for (int i = 0; i < 4; ++i)
                v = v * 16 + std::max(0, HexDigit(char(p[i])));
            return v;
        };
        for (int k = 0; k < count; ++k) {
            const float expected = float(value(x, k));
            const float actual = float(value(reply, k));
            // The margin is a share of the expected value: 200 with 10 percent accepts 180 to 220,
            // while an expected 0 accepts only 0.
            const float t = expected * float(e.tolerance) / 100.0f;
            if (!(std::max(0.0f, expected - t) <= actual && actual <= expected + t))
                return StepResult::UnexpectedResponse;
        }
        return StepResult::Passed;
    }
    return std::equal(reply, reply + in, e.expectedFrame.data()) ? StepResult::Passed : StepResult::UnexpectedResponse;
}

QByteArray ScriptMessage::HexList(const uint8_t* bytes, int count)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(count * 3);
    for (int i = 0; i < count; ++i) {
        if (i)
            out.append(',');
        // High half first, so each byte takes exactly two digits and 10 is written 0A.
        out.append(kHex[bytes[i] >> 4]);
        out.append(kHex[bytes[i] & 15]);
    }
    return out;
}

QByteArray ScriptMessage::DecimalList(const uint8_t* bytes, int count)
{
    QByteArray out;
    out.reserve(count * 4);
    for (int i = 0; i < count; ++i) {
        if (i)
            out.append(',');
        out.append(QByteArray::number(bytes[i]));
    }
    return out;
}
