// libFuzzer target: any register words in every display format, and any text
// as a value of any format. Words become cell texts, running-average numbers
// and automation texts without a crash or undefined behaviour, every text
// within the cell bound; a typed value is read into words or refused with a
// reason, and words that were accepted read back without failing.
#include "automation/ValueAs.h"
#include "link/CModbusMsg.h"
#include "scan/ValueFormat.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int format = data[0] % (DisplayFormat::AllCount + 2); // a code or two beyond the table too
    const int function = 1 + data[1] % 4;
    const int quantity = data[2];
    data += 3;
    size -= 3;
    CModbusMsg r;
    r.function = static_cast<uint8_t>(function);
    r.address = 1;
    r.quantity = static_cast<uint16_t>(quantity);
    const size_t words = std::min<size_t>(size / 2, 300);
    for (size_t k = 0; k < words; ++k)
        r.data[k] = static_cast<uint16_t>(data[2 * k] << 8 | data[2 * k + 1]);
    char cell[kMaxCellChars + 1];
    for (int i = 0; i < quantity + 4; ++i) {
        for (bool wide : {false, true}) {
            const int length = FormatCellChars(cell, r, i, format, wide);
            if (length < 0 || length > kMaxCellChars || std::strlen(cell) != static_cast<size_t>(length))
                std::abort();
            (void)DecodeValue(r, i, format, wide);
        }
        QString text;
        (void)ValueAs::Read(r, i, format, text);
    }
    // The same bytes as a value typed for the format.
    const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::vector<uint16_t> out;
    QString error;
    if (ValueAs::Words(format, typed, out, error)) {
        if (out.empty() || out.size() > static_cast<size_t>(ValueAs::kMaxTextChars))
            std::abort();
        CModbusMsg back;
        back.function = 3;
        back.quantity = static_cast<uint16_t>(out.size());
        std::copy(out.begin(), out.end(), back.data.begin());
        QString text;
        if (!ValueAs::Read(back, 0, format, text))
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
