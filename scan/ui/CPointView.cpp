/*
 * Shows and edits the request definition of a document, and paints two counters and a one-line
 * note. The document holds the values: Reload fills the fields from it, and the edit slots write
 * back only a valid value that differs, then emit documentModified and the document's updateViews.
 * That signal also returns to OnHint, which chooses what to repaint. The width selects a wide or a
 * narrow layout, and painting, placement and height hints share the same rectangle functions, so a
 * change to one of those moves all three.
 */
#include "scan/ui/CPointView.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>

namespace {
constexpr int kMaxSlave = 255;
// One more than a uint16_t can hold: AddressEdited stores 65536 as 0, and AddressText turns 0 back
// into 65536.
constexpr int kMaxAddress = 65536;
// The field's own cap, the same for every point type. A length of 500 with function 3 is therefore
// accepted, and the note line reports that it exceeds the read limit.
constexpr int kMaxLength = 2000;
constexpr int kMaxReadRegisters = 125;
constexpr int kMaxReadBits = 2000;
} // namespace

// The cell size comes first because the geometry below is built from it, and the point type list
// must exist before NoteRect is called, since that asks for the list's size hint.
CPointView::CPointView(CKestrov64Doc& document, QWidget* parent)
    : QWidget(parent), docAlive(&document), docPtr(&document)
{
    setObjectName(QStringLiteral("CPointView"));
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFont(fixed);
    const QFontMetrics metrics(fixed);
    // Kept at 1 or more, so that a font without usable metrics cannot shrink the cell-based
    // rectangles to nothing.
    w = std::max(1, metrics.averageCharWidth());
    h = std::max(1, metrics.height());
    setAutoFillBackground(true);

    slave = WithId(new QLineEdit(this), kSlave);
    address = WithId(new QLineEdit(this), kAddress);
    length = WithId(new QLineEdit(this), kLength);
    pointType = WithId(new QComboBox(this), kPointType);
    reset = WithId(new QPushButton(QStringLiteral("Reset Ctrs"), this), kReset);
    // Ten fixed-width cells leave no room for the button's margins around
    // "Reset Ctrs"; the proportional interface font fits it.
    reset->setFont(QApplication::font());
    pointType->addItems({QStringLiteral("01: COIL STATUS"), QStringLiteral("02: INPUT STATUS"),
                         QStringLiteral("03: HOLDING REGISTER"), QStringLiteral("04: INPUT REGISTER")});

    // The cells are narrow (four characters for "255"): no extra text margins.
    for (QLineEdit* e : {slave, address, length}) {
        e->setTextMargins(0, 0, 0, 0);
        e->installEventFilter(this);
    }
    slave->setGeometry(Edges(34 * w, 1, 38 * w, h * 3 / 2 + 1));
    address->setGeometry(Edges(10 * w, h, 18 * w, h * 5 / 2));
    length->setGeometry(Edges(10 * w, 3 * h, 18 * w, h * 9 / 2));
    // A closed drop-down list is as tall as the platform draws it; the 9h of
    // the bottom edge is the room of the opened list.
    pointType->setGeometry(20 * w, 3 * h, 25 * w, pointType->sizeHint().height());
    Layout();

    // Filled before the signals are connected, so these first values do not run the edit slots.
    Reload();
    connect(slave, &QLineEdit::textChanged, this, &CPointView::SlaveEdited);
    connect(address, &QLineEdit::textChanged, this, &CPointView::AddressEdited);
    connect(length, &QLineEdit::textChanged, this, &CPointView::LengthEdited);
    connect(pointType, &QComboBox::currentIndexChanged, this, &CPointView::PointTypeChosen);
    connect(reset, &QPushButton::clicked, this, [this] {
        if (CKestrov64Doc* doc = Doc())
            doc->ResetCounters();
    });
    connect(docPtr, &CKestrov64Doc::updateViews, this, &CPointView::OnHint);
}

// Right and bottom are exclusive: Edges(10, 16, 18, 40) is 8 wide and 24 high, and its bottom() is
// 39. Code that places something beneath such a rectangle therefore adds 1 to bottom().
QRect CPointView::Edges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// The height follows the present width, so the hint changes when the pane crosses WideWidth;
// resizeEvent then calls updateGeometry to have it asked for again.
QSize CPointView::sizeHint() const
{
    return QSize(WideWidth(), HeightFor(width()));
}

QSize CPointView::minimumSizeHint() const
{
    return QSize(NarrowWidth(), HeightFor(width()));
}

// Answers for widths the pane does not have at the moment, so it names the layout to
// CounterRectFor instead of relying on narrow. With h = 16 and a closed list at most 24 pixels
// tall, the note covers rows 74 to 89. The wide pane then needs max(80, 90) + 4 = 94, where 80 is
// the lower edge of the reset button; the narrow one, with its counter frame ending at row 131,
// needs 136.
int CPointView::HeightFor(int width) const
{
    if (width < WideWidth())
        return CounterRectFor(true).bottom() + 1 + 4;
    return std::max(5 * h, NoteRect().bottom() + 1) + 4;
}

// Only the reset button is a widget that moves; the counters are painted and find their place
// through CounterRect. Both read narrow, so it must be set before this runs and before the
// repaint.
void CPointView::Layout()
{
    if (narrow) {
        const QRect counters = CounterRectFor(true);
        reset->setGeometry(Edges(33 * w, counters.top() + h / 2, 43 * w, counters.top() + 2 * h));
    } else {
        reset->setGeometry(Edges(60 * w, h * 7 / 2, 70 * w, 5 * h));
    }
}

void CPointView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool n = width() < WideWidth();
    // Inside one layout nothing depends on the exact width, so only crossing WideWidth needs work.
    if (n == narrow)
        return;
    narrow = n;
    Layout();
    updateGeometry(); // another height
    update();
}

int CPointView::ReadLimit(int function)
{
    switch (function) {
    case 1:
    case 2: return kMaxReadBits;
    case 3:
    case 4: return kMaxReadRegisters;
    default: return 0;
    }
}

// LimitNote(3, 126) gives "Length too long: function 03 reads at most 125 registers", while
// LimitNote(3, 125) is empty. Functions with limit 0 leave early, so the choice between points and
// registers is made for 1 to 4 only.
QString CPointView::LimitNote(int function, int quantity)
{
    const int limit = ReadLimit(function);
    if (limit == 0 || quantity <= limit)
        return {};
    const bool bits = function <= TQ_FN_READ_DISCRETE_INPUTS;
    return QStringLiteral("Length too long: function %1 reads at most %2 %3")
        .arg(function, 2, 10, QLatin1Char('0'))
        .arg(limit)
        .arg(bits ? QStringLiteral("points") : QStringLiteral("registers"));
}

QString CPointView::LimitNote() const
{
    const CKestrov64Doc* doc = Doc();
    return doc ? LimitNote(doc->Poll().Request().function, doc->Poll().Request().quantity) : QString();
}

// There is one line for two possible notes: the read limit comes first, and the pace note appears
// only when the length is within it.
QString CPointView::NoteText() const
{
    const CKestrov64Doc* doc = Doc();
    if (!doc)
        return {};
    const QString limit = LimitNote();
    return limit.isEmpty() ? doc->Poll().Pace().Note(doc->App().CurrentPollDelay()) : limit;
}

QRect CPointView::HexMarkRect() const
{
    // Between the rows of Address and Length there is no line to spare: the
    // mark follows the field it speaks of.
    return QRect(18 * w + w / 2, h + 4, QFontMetrics(font()).horizontalAdvance(QStringLiteral("(HEX)")) + 1, h);
}

// A line under the Length field and the point type list.
QRect CPointView::NoteRect() const
{
    // Starts below whichever reaches lower, the Length field or the list, as the list's height
    // depends on the platform.
    const int top = std::max(h * 9 / 2, 3 * h + pointType->sizeHint().height()) + 2;
    return QRect(w, top, 76 * w, h);
}

QString CPointView::SlaveText(int node)
{
    return QString::asprintf("%3d", node);
}

QString CPointView::AddressText(int stored, bool hex)
{
    const int shown = stored == 0 ? kMaxAddress : stored;
    QString text = hex ? QString::asprintf("%4x", static_cast<unsigned>(shown)) : QString::asprintf("%4d", shown);
    // Turns the blanks of the %4 padding into zeros: 5 is first "   5", then "0005". The fourth
    // character is already a digit, so three positions are enough, and 65536 or its hex form 10000
    // has no blanks to replace.
    for (int i = 0; i < 3 && i < text.size(); ++i)
        if (text[i] == u' ')
            text[i] = u'0';
    return text;
}

QString CPointView::CounterText(int which, int32_t value)
{
    return which == 0 ? QStringLiteral("Number of Polls: %1").arg(value)
                      : QStringLiteral("Valid Slave Responses: %1").arg(value);
}

QRect CPointView::CounterRect() const
{
    return CounterRectFor(narrow);
}

// The frame leaves 2 pixels around the two text rows; paintEvent adds the same 2 to find where the
// text starts, so change both together.
QRect CPointView::CounterRectFor(bool narrowLayout) const
{
    if (narrowLayout) {
        const int top = NoteRect().bottom() + 1 + h / 2;
        return Edges(w - 2, top - 2, 31 * w + 2, top + 2 * h + 2);
    }
    return Edges(47 * w - 2, h - 2, 77 * w + 2, 3 * h + 2);
}

// Once the signals are connected, setting a field can run its edit slot. The slot finds the value
// the document already has and returns, so a reload does not mark the document modified.
void CPointView::Reload()
{
    CKestrov64Doc* doc = Doc();
    if (!doc)
        return;
    const CModbusMsg& r = doc->Poll().Request();
    slave->setText(SlaveText(r.node));
    address->setText(AddressText(r.address, doc->Display().HexAddresses() != 0));
    length->setText(QString::number(r.quantity));
    // Any other function leaves the list without a selection. PointTypeChosen ignores the index
    // -1, so the document keeps its function.
    pointType->setCurrentIndex(r.function >= TQ_FN_READ_COILS && r.function <= TQ_FN_READ_INPUT_REGISTERS
                                   ? r.function - TQ_FN_READ_COILS
                                   : -1);
}

void CPointView::OnHint(int hint)
{
    switch (hint) {
    case CKestrov64Doc::HintNewData:
    case CKestrov64Doc::HintCountersReset:
        update(CounterRect().adjusted(-1, -1, 1, 1));
        // A reply can change the pace note, so the text is worked out again, but its line is
        // repainted only when it differs from the one last painted.
        if (NoteText() != shownNote)
            update(NoteRect());
        break;
    case CKestrov64Doc::HintDefinition:
        Reload();
        update(NoteRect());
        break;
    case CKestrov64Doc::HintQuantity:
    case CKestrov64Doc::HintPointType:
        update(NoteRect()); // the read limit note follows length and type
        break;
    // SlaveEdited and AddressEdited send the first two of these themselves, when their field
    // already holds the new text.
    case CKestrov64Doc::HintSlave:
    case CKestrov64Doc::HintStart:
    case CKestrov64Doc::HintScanRate:
    case CKestrov64Doc::HintColor:
    case CKestrov64Doc::HintFont: break;
    default:
        update(); // e.g. "(HEX)" follows hexAddresses after hint 108
        break;
    }
}

// Runs on each text change: typing 17 into an empty field sets node 1 and then 17. The document is
// written before the signals, so that receivers read the new value.
void CPointView::SlaveEdited(const QString& text)
{
    CKestrov64Doc* doc = Doc();
    int64_t v = 0;
    if (!doc || !DataExchange::ScanDecimal(text, v) || v < 1 || v > kMaxSlave || v == doc->Poll().Request().node)
        return;
    doc->Poll().EditRequest().node = static_cast<uint8_t>(v);
    emit documentModified();
    emit doc->updateViews(CKestrov64Doc::HintSlave);
}

void CPointView::AddressEdited(const QString& text)
{
    CKestrov64Doc* doc = Doc();
    int64_t v = 0;
    if (!doc)
        return;
    const bool read =
        doc->Display().HexAddresses() ? DataExchange::ScanHex(text, v) : DataExchange::ScanDecimal(text, v);
    if (!read || v < 1 || v > kMaxAddress)
        return;
    const auto stored = static_cast<uint16_t>(v & 0xFFFF); // 65536 is held as 0
    // Compared in stored form, after the wrap: if the document holds 0, entering 65536 is no
    // change. A typed 0 was already refused above.
    if (stored == doc->Poll().Request().address)
        return;
    doc->Poll().EditRequest().address = stored;
    emit documentModified();
    emit doc->updateViews(CKestrov64Doc::HintStart);
}

// Does not look at the function's read limit. HintQuantity comes back to OnHint, which repaints
// the note line for the new length.
void CPointView::LengthEdited(const QString& text)
{
    CKestrov64Doc* doc = Doc();
    int64_t v = 0;
    if (!doc || !DataExchange::ScanDecimal(text, v) || v < 1 || v > kMaxLength || v == doc->Poll().Request().quantity)
        return;
    doc->Poll().EditRequest().quantity = static_cast<uint16_t>(v);
    emit documentModified();
    emit doc->updateViews(CKestrov64Doc::HintQuantity);
}

void CPointView::PointTypeChosen(int index)
{
    CKestrov64Doc* doc = Doc();
    if (!doc || index < 0 || index + 1 == doc->Poll().Request().function)
        return;
    // The list entries stand in the order of the function codes, so index 2, "03: HOLDING
    // REGISTER", is function 3. Reordering the entries would break this and Reload.
    doc->Poll().EditRequest().function = static_cast<uint8_t>(index + 1);
    emit documentModified();
    emit doc->updateViews(CKestrov64Doc::HintPointType);
}

bool CPointView::eventFilter(QObject* watched, QEvent* event)
{
    CKestrov64Doc* doc = Doc();
    // Leaving a field shows what the document holds, so a half-typed or
    // invalid entry is replaced by the value in force.
    if (event->type() == QEvent::FocusOut && doc) {
        if (watched == slave)
            slave->setText(SlaveText(doc->Poll().Request().node));
        else if (watched == address)
            address->setText(AddressText(doc->Poll().Request().address, doc->Display().HexAddresses() != 0));
        else if (watched == length)
            length->setText(QString::number(doc->Poll().Request().quantity));
    }
    // The event is passed on, so the field still does its own handling of losing the focus.
    return QWidget::eventFilter(watched, event);
}

void CPointView::paintEvent(QPaintEvent*)
{
    CKestrov64Doc* doc = Doc();
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const auto text = [&](int x, int y, const QString& s) {
        painter.drawText(QRect(x, y, 40 * w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
    };
    const QRect frame = CounterRect();
    text(24 * w, 5, QStringLiteral("Device Id:"));
    text(w, h + 4, QStringLiteral("Address:"));
    if (doc && doc->Display().HexAddresses())
        painter.drawText(HexMarkRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("(HEX)"));
    text(w, 3 * h + 4, QStringLiteral("Length:"));
    text(24 * w, 2 * h - 4, QStringLiteral("MODBUS Point Type"));

    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel pen draws one pixel beyond the rectangle on the right and below; shrinking it
    // keeps the outline inside CounterRect, the area OnHint repaints.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::WindowText));
    const QPoint counters = frame.topLeft() + QPoint(2, 2);
    text(counters.x(), counters.y(), CounterText(0, doc ? doc->Poll().PollCount() : 0));
    text(counters.x(), counters.y() + h, CounterText(1, doc ? doc->Poll().ResponseCount() : 0));

    // Remembered even when empty, since OnHint compares the next NoteText with it.
    shownNote = NoteText();
    const QString& note = shownNote;
    if (!note.isEmpty()) {
        painter.setPen(QColor(176, 0, 0));
        painter.drawText(NoteRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, note);
    }
}
