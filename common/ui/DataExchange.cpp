/*
 * Turns the text of dialog fields into numbers and tells the user when an entry is refused. The
 * integer readers parse into 64 bits through one shared scanner and check the range before
 * narrowing; ReadFloat builds on ReadDouble in the same way. A failed read goes to Refuse, which
 * shows its message through ShowMessage and then returns the focus to the field. A reader writes
 * its output argument only on success, so a refused entry leaves the caller's value as it was. The
 * two sinks are process-wide state without locking.
 */
#include "common/ui/DataExchange.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

namespace DataExchange {
namespace {
// Held inside a function so that it is constructed on first use, even when a sink is installed
// during static initialisation.
MessageSink& Sink()
{
    static MessageSink sink;
    return sink;
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Digits of base 10 or 16 from position i; saturates at a bound far above any
// 32-bit value so that callers see "too big" rather than a wrapped number.
bool ReadDigits(const QString& text, qsizetype& i, int base, uint64_t& value)
{
    constexpr uint64_t kCeiling = uint64_t{1} << 40;
    const qsizetype start = i;
    value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = 10 + (c - u'a');
        else if (c >= u'A' && c <= u'F')
            digit = 10 + (c - u'A');
        if (digit < 0 || digit >= base)
            break;
        // The test comes before the multiplication, so the result stays below 2^44 even in base 16
        // and cannot overflow. Once the value has reached 2^40, a further digit sets it to exactly
        // 2^40. Digits are still consumed then, which leaves i behind the whole number.
        value = value < kCeiling ? value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit) : kCeiling;
    }
    return i > start;
}

// With whole set, only blanks may follow the digits: "12 " gives 12 and "12a" fails. Without it
// "12a" gives 12. On failure value is untouched.
bool Scan(const QString& text, int base, int64_t& value, bool whole)
{
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // The sign is read before the prefix, so "-0x10" gives -16. A bare "0x" fails, because the
    // prefix is skipped and no digit follows.
    if (base == 16 && i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        i += 2;
    uint64_t magnitude = 0;
    if (!ReadDigits(text, i, base, magnitude))
        return false;
    if (whole) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        if (i != text.size())
            return false;
    }
    // The magnitude is far below the signed 64-bit limit, so neither the cast nor the negation can
    // overflow.
    value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}
} // namespace

MessageSink SetMessageSink(MessageSink sink)
{
    MessageSink previous = std::move(Sink());
    Sink() = std::move(sink);
    return previous;
}

namespace {
DetailSink& Details()
{
    static DetailSink sink;
    return sink;
}
} // namespace

DetailSink SetDetailSink(DetailSink sink)
{
    return std::exchange(Details(), std::move(sink));
}

// The detail sink only listens: it is called first, whether or not a box follows. The message sink
// replaces the box, so with one installed the call returns without waiting for a click. The icon
// reaches neither sink.
void ShowMessage(QWidget* parent, const QString& text, Icon icon, const QString& caption, const QString& detail)
{
    if (Details())
        Details()(text, detail);
    if (Sink()) {
        Sink()(parent, caption, text);
        return;
    }
    const QMessageBox::Icon boxIcon = icon == Icon::Information ? QMessageBox::Information
                                      : icon == Icon::Critical  ? QMessageBox::Critical
                                                                : QMessageBox::Warning;
    QMessageBox box(boxIcon, caption, text, QMessageBox::Ok, parent);
    if (!detail.isEmpty())
        box.setInformativeText(detail);
    box.exec();
}

// A buddy label takes precedence over one found by position; the accessible name is the last
// resort and is returned unedited.
QString FieldName(const QLineEdit* edit)
{
    if (!edit)
        return {};
    const QLabel* label = nullptr;
    if (QWidget* parent = edit->parentWidget()) {
        for (const QLabel* l : parent->findChildren<QLabel*>())
            if (l->buddy() == edit)
                label = l;
        // A label that stands left of the field in a grid or form.
        std::function<const QLabel*(QLayout*)> search = [&](QLayout* layout) -> const QLabel* {
            // Items that are widgets or spacers have no layout, so the recursion below passes null
            // here.
            if (!layout)
                return nullptr;
            if (auto* form = qobject_cast<QFormLayout*>(layout))
                if (auto* l = qobject_cast<QLabel*>(form->labelForField(const_cast<QLineEdit*>(edit))))
                    return l;
            if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
                const int index = grid->indexOf(const_cast<QLineEdit*>(edit));
                if (index >= 0) {
                    int row = 0, column = 0, rows = 0, columns = 0;
                    grid->getItemPosition(index, &row, &column, &rows, &columns);
                    // Walks left from the field and takes the nearest label, stepping over empty
                    // cells and other widgets: a field in column 3 tries 2, 1, then 0.
                    for (int c = column - 1; c >= 0; --c)
                        if (QLayoutItem* item = grid->itemAtPosition(row, c))
                            if (auto* l = qobject_cast<QLabel*>(item->widget()))
                                return l;
                }
            }
            for (int i = 0; i < layout->count(); ++i)
                if (const QLabel* l = search(layout->itemAt(i)->layout()))
                    return l;
            return nullptr;
        };
        if (!label)
            label = search(parent->layout());
    }
    if (!label)
        return edit->accessibleName();
    QString name = label->text();
    // Drops the mnemonic marks and a final colon, so "&Address :" becomes "Address"; the second
    // trim removes the blank that stood before the colon.
    name.remove(QLatin1Char('&'));
    name = name.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name.trimmed();
}

void Refuse(QLineEdit* edit, const QString& text, const QString& detail)
{
    // The texts are the class library's; which field they are about goes under them.
    QString under = detail;
    if (under.isEmpty()) {
        const QString field = FieldName(edit);
        if (!field.isEmpty())
            under = QStringLiteral("Field: %1").arg(field);
    }
    ShowMessage(edit ? edit->window() : nullptr, text, Icon::Warning, QString::fromLatin1(kAppCaption), under);
    // Done after the message, since a modal box takes the focus while it is open. A null edit
    // still gets its message, without a parent window.
    if (edit) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
}

bool ParseInt(const QString& text, int64_t& value)
{
    return Scan(text, 10, value, true);
}

bool ParseUInt(const QString& text, uint64_t& value)
{
    int64_t v = 0;
    // Scan accepts a minus sign, so it is ruled out here; this refuses "-0" too. The result may
    // exceed 32 bits, which ReadUInt checks.
    if (text.trimmed().startsWith(u'-') || !Scan(text, 10, v, true))
        return false;
    value = static_cast<uint64_t>(v);
    return true;
}

bool ScanDecimal(const QString& text, int64_t& value)
{
    return Scan(text, 10, value, false);
}
bool ScanHex(const QString& text, int64_t& value)
{
    return Scan(text, 16, value, false);
}

bool ReadInt(QLineEdit* edit, int32_t& value, int32_t min, int32_t max)
{
    int64_t v = 0;
    if (!ParseInt(edit->text(), v)) {
        Refuse(edit, QStringLiteral("Enter an integer."));
        return false;
    }
    // Compared in 64 bits, so "3000000000" gets the range message instead of wrapping to a
    // negative number that might pass.
    if (v < min || v > max) {
        Refuse(edit, QStringLiteral("Enter an integer between %1 and %2.").arg(min).arg(max));
        return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

bool ReadInt(QLineEdit* edit, int32_t& value)
{
    int64_t v = 0;
    if (!ParseInt(edit->text(), v) || v < std::numeric_limits<int32_t>::min() ||
        v > std::numeric_limits<int32_t>::max()) {
        Refuse(edit, QStringLiteral("Enter an integer."));
        return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

bool ReadUInt(QLineEdit* edit, uint32_t& value)
{
    uint64_t v = 0;
    if (!ParseUInt(edit->text(), v) || v > std::numeric_limits<uint32_t>::max()) {
        Refuse(edit, QStringLiteral("Enter a positive integer."));
        return false;
    }
    value = static_cast<uint32_t>(v);
    return true;
}

bool ReadDouble(QLineEdit* edit, double& value)
{
    bool ok = false;
    const double v = edit->text().trimmed().toDouble(&ok);
    if (!ok) {
        Refuse(edit, QStringLiteral("Enter a number."));
        return false;
    }
    value = v;
    return true;
}

bool FitsFloat(double value)
{
    // Infinities must be let through before the comparison, which they would fail; NaN would fail
    // it as well.
    if (!std::isfinite(value))
        return true;
    return std::fabs(value) <= static_cast<double>(std::numeric_limits<float>::max());
}

bool ReadFloat(QLineEdit* edit, float& value)
{
    double v = 0;
    if (!ReadDouble(edit, v))
        return false;
    if (!FitsFloat(v)) {
        // Six digits round the float maximum down, so the limit shown in the message is itself
        // accepted.
        const QString limit = QString::number(static_cast<double>(std::numeric_limits<float>::max()), 'g', 6);
        Refuse(edit, QStringLiteral("Enter a number between -%1 and %1.").arg(limit));
        return false;
    }
    value = static_cast<float>(v);
    return true;
}
} // namespace DataExchange
