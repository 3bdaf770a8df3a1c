// The traffic display of the scan view: the bytes a document exchanged with
// its slave as lines of runs, sent runs in the normal colours and received
// runs inverted. Real polls of the pymodbus slave over RTU and ASCII pty
// pairs show the frames as the user sees them; bytes fed straight into the
// document's ring drive the layout through width changes, a full window,
// counter resets and the ring overwriting its oldest bytes.
#include "shell/test_ui_env.h"

#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "link/ConnectionSettings.h"
#include "peers/PeerFixture.h"
#include "peers/TarquelLink.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CKestrov64View.h"
#include "scan/ui/TrafficDisplay.h"

#include <QScrollBar>
#include <QFontMetrics>
#include <QImage>
#include <QPaintEvent>
#include <QRegion>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {
using kvpeers::PtyPair;
using kvpeers::PymodbusSlave;

// ---- expectations written independently of the program --------------------

QString Bracketed(uint8_t b, int format)
{
    return format == DisplayFormat::Unsigned || format == DisplayFormat::Integer ? QString::asprintf("[%03d]", b)
                                                                                 : QString::asprintf("[%02x]", b);
}

// On an ASCII line printable bytes show as themselves.
QString Shown(uint8_t b, int format, bool ascii)
{
    if (ascii && b >= 0x21 && b <= 0x7E && b != '[' && b != ']')
        return QString(QLatin1Char(char(b)));
    return Bracketed(b, format);
}

QString Shown(const std::vector<uint8_t>& bytes, int format, bool ascii)
{
    QString s;
    for (uint8_t b : bytes)
        s += Shown(b, format, ascii);
    return s;
}

std::vector<uint8_t> WithCrc(std::vector<uint8_t> frame)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t b : frame) {
        crc ^= b;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    frame.push_back(uint8_t(crc & 0xFF));
    frame.push_back(uint8_t(crc >> 8));
    return frame;
}

// ':' + hex of the bytes and their LRC + CR LF.
std::vector<uint8_t> AsciiFrame(const std::vector<uint8_t>& raw)
{
    uint8_t sum = 0;
    for (uint8_t b : raw)
        sum = uint8_t(sum + b);
    std::vector<uint8_t> all = raw;
    all.push_back(uint8_t(-sum));
    std::string text = ":";
    for (uint8_t b : all)
        text += QString::asprintf("%02X", b).toStdString();
    text += "\r\n";
    return {text.begin(), text.end()};
}

// The runs of the display with the line breaks taken out.
struct TrafficRun
{
    int direction;
    int start;
    QString text;
};
std::vector<TrafficRun> Runs(const TrafficLines& t)
{
    std::vector<TrafficRun> runs;
    for (const CDispLine& line : t.Lines())
        for (const CDispSeg& s : line.segments) {
            if (!runs.empty() && (runs.back().direction != 0) == (s.direction != 0))
                runs.back().text += s.text;
            else
                runs.push_back({s.direction, s.start, s.text});
        }
    return runs;
}

// The colour covering most of a rectangle of the picture: the text background.
QRgb MainColour(const QImage& image, const QRect& rect)
{
    std::map<QRgb, int> seen;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            ++seen[image.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (const auto& [colour, n] : seen)
        if (n > most) {
            best = colour;
            most = n;
        }
    return best;
}

// Every segment as drawn (as far as the window shows it): sent runs on the
// background colour, received runs on the text colour.
void ExpectDrawnAsRuns(CKestrov64View& view, const CKestrov64Doc& doc)
{
    const QImage image = view.viewport()->grab().toImage();
    const int lh = view.LineHeight();
    int y = 0;
    for (const CDispLine& line : view.Traffic().Lines()) {
        int x = 0;
        for (const CDispSeg& s : line.segments) {
            // The window's top rule left out.
            const QRect rect = QRect(x, y + 1, s.size.width(), lh - 1).intersected(image.rect());
            const QColor want =
                s.direction ? doc.Display().Foreground().ToQColor() : doc.Display().Background().ToQColor();
            if (!rect.isEmpty()) {
                EXPECT_EQ(QColor(MainColour(image, rect)), want) << s.text.toStdString();
            }
            x += s.size.width();
        }
        y += lh;
    }
}

// ---- real polls over serial lines ------------------------------------------

constexpr int kCom = 6;

ConnectionSettings Serial(const QByteArray& name, int mode)
{
    ConnectionSettings s = ConnectionSettings::QuickDefaults();
    s.name = name;
    s.address.clear();
    s.isTcp = 0;
    s.portNumber = kCom;
    s.mode = mode;
    s.timeout = 1000;
    return s;
}

class SerialTraffic : public ::testing::Test
{
protected:
    void TearDown() override { TqSetComPort(kCom, ""); }
};

// One poll of holding registers 11 and 12 as the view starts it when shown,
// with the slave on the other end of a pty pair; in every case the display
// holds exactly one sent run (the request) and one received run (the reply).
TEST_F(SerialTraffic, PollAndReplyShowAsOneSentAndOneInvertedRun)
{
    const std::vector<uint8_t> request{1, 3, 0, 10, 0, 2};
    const uint16_t a = kvpeers::wireHolding(10), b = kvpeers::wireHolding(11);
    const std::vector<uint8_t> reply{1, 3, 4, uint8_t(a >> 8), uint8_t(a), uint8_t(b >> 8), uint8_t(b)};
    struct Case
    {
        PymodbusSlave::Kind kind;
        int mode;
        int format;
        const char* what;
    };
    const Case cases[] = {
        {PymodbusSlave::Kind::Rtu, 1, DisplayFormat::Hex, "RTU, hex bytes"},
        {PymodbusSlave::Kind::Rtu, 1, DisplayFormat::Unsigned, "RTU, unsigned decimals"},
        {PymodbusSlave::Kind::Ascii, 0, DisplayFormat::Hex, "ASCII, readable frame, CR LF in hex"},
        {PymodbusSlave::Kind::Ascii, 0, DisplayFormat::Unsigned, "ASCII, readable frame, CR LF in decimal"},
    };
    std::unique_ptr<PtyPair> pty;
    std::unique_ptr<PymodbusSlave> slave;
    std::unique_ptr<CAppCore> app;
    int mode = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.mode != mode) {
            app.reset();
            slave.reset();
            pty = std::make_unique<PtyPair>();
            ASSERT_TRUE(pty->ok()) << pty->log();
            slave = std::make_unique<PymodbusSlave>(c.kind, PymodbusSlave::Options{.serialPath = pty->slaveSide()});
            ASSERT_TRUE(slave->ok()) << slave->log();
            TqSetComPort(kCom, pty->masterSide().c_str());
            app = std::make_unique<CAppCore>();
            app->quickSettings.serial = kvpeers::serialParams();
            ASSERT_NE(app->OpenConnection(Serial("line", c.mode)), nullptr);
            mode = c.mode;
        }
        CKestrov64Doc doc(*app);
        doc.InitNew(QStringLiteral("Kestrov1"));
        doc.Poll().SetScanRate(100000); // the one poll is the one made when the window shows
        doc.Poll().EditRequest().function = 3;
        doc.Poll().EditRequest().address = 11;
        doc.Poll().EditRequest().quantity = 2;
        doc.Display().SetFormat(c.format);
        doc.Display().SetShowTraffic(1);
        CKestrov64View view(doc);
        view.resize(640, 300);
        view.show();
        ASSERT_TRUE(kvui::WaitUntil([&] { return doc.Poll().ResponseCount() == 1 && !view.IsOutstanding(); }))
            << doc.Poll().Request().result << "\n"
            << slave->log();
        kvui::Settle();

        const bool ascii = c.mode == 0;
        const auto sent = ascii ? AsciiFrame(request) : WithCrc(request);
        const auto received = ascii ? AsciiFrame(reply) : WithCrc(reply);
        const std::vector<TrafficRun> runs = Runs(view.Traffic());
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].direction, 0);
        EXPECT_EQ(runs[0].start, 0);
        EXPECT_EQ(runs[0].text, Shown(sent, c.format, ascii));
        EXPECT_NE(runs[1].direction, 0);
        EXPECT_EQ(runs[1].start, int(sent.size()));
        EXPECT_EQ(runs[1].text, Shown(received, c.format, ascii));
        if (ascii) { // the frame characters themselves, the line end bracketed
            EXPECT_TRUE(runs[0].text.startsWith(QStringLiteral(":0103000A0002F0[")));
        }
        for (const CDispLine& line : view.Traffic().Lines())
            EXPECT_LE(line.width, view.viewport()->width());
        ExpectDrawnAsRuns(view, doc);
    }
}

// ---- the layout, with bytes fed into the document's ring --------------------

// Byte n of everything fed: value n mod 256, direction alternating every 13
// bytes (a 13-byte request, then a 13-byte reply, ...).
uint16_t Word(int64_t n)
{
    return static_cast<uint16_t>((n & 0xFF) | (((n / 13) % 2) << 8));
}

// The paint regions the viewport got since the last Take().
class PaintLog : public QObject
{
public:
    explicit PaintLog(QWidget* w) { w->installEventFilter(this); }
    QRegion Take()
    {
        QRegion r = painted;
        painted = QRegion();
        return r;
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }

private:
    QRegion painted;
};

class TrafficLayout : public ::testing::Test
{
public:
    void SetUp() override
    {
        doc = std::make_unique<CKestrov64Doc>(core);
        doc->Poll().SetScanRate(100000);
        doc->Display().SetFormat(DisplayFormat::Hex);
        doc->Display().SetShowTraffic(1);
        view = std::make_unique<CKestrov64View>(*doc);
        Resize(520, 12);
        view->show();
        kvui::Settle();
        log = std::make_unique<PaintLog>(view->viewport());
    }
    void TearDown() override
    {
        log.reset();
        view.reset();
        doc.reset();
    }
    // A window of the width given and the height of that many lines.
    void Resize(int width, int rows)
    {
        // The scroll bar comes and goes with the range, which follows the
        // rows: settle on the viewport height wanted.
        for (int i = 0; i < 3; ++i) {
            const int h = view->height() - view->viewport()->height();
            view->resize(width, h + rows * view->LineHeight() + view->LineHeight() / 2);
            kvui::Settle();
        }
    }
    int Rows() const { return view->viewport()->height() / view->LineHeight(); }
    // count more bytes arrive in one exchange, and the reply's hint follows.
    void Feed(int count)
    {
        std::vector<uint16_t> words(static_cast<size_t>(count));
        for (auto& w : words)
            w = Word(fed++);
        doc->AddTraffic(words.data(), count);
        emit doc->updateViews(CKestrov64Doc::HintNewData);
        kvui::Settle();
    }
    int ByteWidth(uint8_t b) const
    {
        return QFontMetrics(view->Traffic().Font()).horizontalAdvance(Bracketed(b, doc->Display().Format()));
    }
    // Every line that still has its bytes in the ring shows exactly them, the
    // lines follow on one another, the last one ends with the newest byte.
    void ExpectShowsTheRing() const
    {
        const auto& lines = view->Traffic().Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(view->Traffic().Origin(), lines.front().start);
        for (size_t i = 0; i < lines.size(); ++i) {
            const CDispLine& line = lines[i];
            // A line follows on the one above; only after lines whose bytes
            // are all gone may a gap open, the display going on with the
            // oldest byte still in the ring.
            if (i + 1 < lines.size() && !(line.start + line.Count() <= 0 && lines[i + 1].start == 0)) {
                EXPECT_EQ(lines[i + 1].start, line.start + line.Count()) << i;
            }
            if (line.start < 0)
                continue; // its bytes have left the ring
            int k = line.start;
            for (const CDispSeg& s : line.segments) {
                ASSERT_EQ(s.start, k);
                std::vector<uint8_t> bytes;
                for (int j = 0; j < s.count; ++j, ++k) {
                    ASSERT_EQ(doc->TrafficDir(k), doc->TrafficDir(s.start));
                    bytes.push_back(doc->TrafficByte(k));
                }
                ASSERT_EQ(s.direction, doc->TrafficDir(s.start));
                ASSERT_EQ(s.text, Shown(bytes, doc->Display().Format(), false)) << "line " << i;
            }
        }
        EXPECT_EQ(lines.back().start + lines.back().Count(), doc->TrafficLength());
    }

    CAppCore core;
    std::unique_ptr<CKestrov64Doc> doc;
    std::unique_ptr<CKestrov64View> view;
    std::unique_ptr<PaintLog> log;
    int64_t fed = 0;
};

TEST_F(TrafficLayout, LinesFillTheWidthAndNarrowingOnlyChangesLaterLines)
{
    Resize(520, 30); // room for every line: none leaves at the top
    Feed(100);
    ExpectShowsTheRing();
    auto fillsWidth = [&](size_t from) {
        const auto& lines = view->Traffic().Lines();
        for (size_t i = from; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].width, view->viewport()->width()) << i;
            if (i + 1 < lines.size()) { // the next byte would not have fitted
                EXPECT_GT(lines[i].width + ByteWidth(doc->TrafficByte(lines[i + 1].start)), view->viewport()->width())
                    << i;
            }
        }
    };
    fillsWidth(0);
    const std::deque<CDispLine> before(view->Traffic().Lines().begin(), view->Traffic().Lines().end() - 1);
    ASSERT_GE(before.size(), 2u);

    Resize(230, 30);
    Feed(60);
    const auto& lines = view->Traffic().Lines();
    ASSERT_GT(lines.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) { // built before: as they were
        EXPECT_EQ(lines[i].start, before[i].start);
        EXPECT_EQ(lines[i].width, before[i].width);
        EXPECT_EQ(lines[i].Chars(), before[i].Chars());
    }
    fillsWidth(before.size());
    ExpectShowsTheRing();
    ExpectDrawnAsRuns(*view, *doc);
}

TEST_F(TrafficLayout, FullWindowDropsTheOldestLineAndRepaintsEverything)
{
    Resize(400, 5);
    const int rows = Rows();
    ASSERT_EQ(rows, 5);
    const QRect all = view->viewport()->rect();
    bool scrolled = false;
    const auto covers = [&](const QRegion& painted) { return (QRegion(all) - painted).isEmpty(); };
    for (int n = 0; n < 12; ++n) {
        const int originBefore = view->Traffic().Origin();
        const size_t linesBefore = view->Traffic().Lines().size();
        log->Take();
        Feed(26);
        const QRegion painted = log->Take();
        ExpectShowsTheRing();
        const auto& lines = view->Traffic().Lines();
        ASSERT_LE(int(lines.size()), rows);
        if (view->Traffic().Origin() != originBefore) {
            scrolled = true;
            EXPECT_EQ(int(lines.size()), rows);
            EXPECT_TRUE(covers(painted)) << n; // everything moved up
        } else {
            // Only the rows that changed: the top one stays as it is unless it
            // is the one being continued.
            EXPECT_FALSE(painted.isEmpty());
            EXPECT_FALSE(covers(painted));
            if (linesBefore >= 2) {
                EXPECT_FALSE(painted.intersects(QRect(0, 2, all.width(), view->LineHeight() - 2))) << n;
            }
        }
    }
    EXPECT_TRUE(scrolled);
    EXPECT_GT(view->Traffic().Origin(), 0);

    // Reset Ctrs: empty, and the next bytes start at the top again.
    doc->ResetCounters();
    kvui::Settle();
    EXPECT_TRUE(view->Traffic().Lines().empty());
    EXPECT_EQ(view->Traffic().Origin(), 0);
    EXPECT_TRUE(covers(log->Take()));
    Feed(10);
    ASSERT_EQ(view->Traffic().Lines().size(), 1u);
    EXPECT_EQ(view->Traffic().Lines().front().start, 0);
    ExpectShowsTheRing();
    ExpectDrawnAsRuns(*view, *doc);
}

// The line being continued is repainted from the run where its text
// changed: only the new reply normally, the whole line when the display
// format changed meanwhile (its first run then shows other texts too).
TEST_F(TrafficLayout, ContinuedLineRepaintsFromItsFirstChangedRun)
{
    Resize(1000, 12);
    const int lh = view->LineHeight();
    const auto repaintedFrom = [&](int from) {
        log->Take();
        Feed(1);
        const QRegion painted = log->Take();
        ASSERT_EQ(view->Traffic().Lines().size(), 1u);
        const CDispLine& line = view->Traffic().Lines().front();
        EXPECT_TRUE((QRegion(from, 1, line.width - from, lh - 1) - painted).isEmpty());
        if (from > 0) {
            EXPECT_FALSE(painted.intersects(QRect(0, 1, from, lh - 1)));
        }
        ExpectShowsTheRing();
    };
    Feed(13); // a request
    ASSERT_EQ(view->Traffic().Lines().size(), 1u);
    {
        SCOPED_TRACE("the reply begins");
        repaintedFrom(view->Traffic().Lines().front().width);
    }
    Feed(9); // more of it, still on the first line
    doc->Display().SetFormat(DisplayFormat::Unsigned);
    emit doc->updateViews(CKestrov64Doc::HintDisplay);
    kvui::Settle();
    {
        SCOPED_TRACE("after a change to unsigned");
        repaintedFrom(0);
    }
}

TEST_F(TrafficLayout, LinesKeepTheirBytesWhileTheRingOverwritesOldOnes)
{
    Resize(1000, 40); // more bytes on the screen than the ring holds
    for (int n = 0; n < 120; ++n) {
        Feed(13 + n % 29);
        ExpectShowsTheRing();
        if (HasFatalFailure())
            return;
    }
    ASSERT_TRUE(doc->TrafficWrapped());
    EXPECT_LT(view->Traffic().Lines().front().start, 0); // lines whose bytes are gone stay drawn
    // One exchange larger than the whole ring.
    Feed(CKestrov64Doc::trafficSize + 300);
    ExpectShowsTheRing();
}

// While nothing can be built the lines stay as they were; the bytes that
// arrived meanwhile are shown once the display can show them again, from the
// oldest one still in the ring.
TEST_F(TrafficLayout, LinesWaitWhileNothingCanBeBuilt)
{
    struct Case
    {
        const char* what;
        std::function<void(TrafficLayout&)> leave;
        std::function<void(TrafficLayout&)> back;
    };
    const auto display = [](int showTraffic) {
        return [showTraffic](TrafficLayout& t) {
            t.doc->Display().SetShowTraffic(showTraffic);
            emit t.doc->updateViews(CKestrov64Doc::HintDisplay);
            kvui::Settle();
        };
    };
    const Case cases[] = {
        {"switched to data mode", display(0), display(1)},
        {"lower than one line",
         [](TrafficLayout& t) {
             // Straight to half a line: no scroll bar then, so the frame is all
             // the window has around its viewport.
             const QScrollBar* bar = t.view->horizontalScrollBar();
             const int frame = t.view->height() - t.view->viewport()->height() - (bar->isVisible() ? bar->height() : 0);
             t.view->resize(400, frame + t.view->LineHeight() / 2);
             kvui::Settle();
         },
         [](TrafficLayout& t) { t.Resize(400, 8); }},
        {"narrower than one byte", [](TrafficLayout& t) { t.Resize(t.ByteWidth(0x55) / 2, 8); },
         [](TrafficLayout& t) { t.Resize(400, 8); }},
    };
    Resize(400, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 0; n < 3; ++n)
            Feed(20);
        std::vector<QString> shown;
        for (const CDispLine& line : view->Traffic().Lines())
            for (const CDispSeg& s : line.segments)
                shown.push_back(s.text);
        c.leave(*this);
        ASSERT_TRUE(doc->Display().ShowTraffic() == 0 || Rows() == 0 || view->viewport()->width() < ByteWidth(0x55));
        for (int n = 0; n < 30; ++n) // the ring goes round twice
            Feed(80);
        std::vector<QString> still;
        for (const CDispLine& line : view->Traffic().Lines())
            for (const CDispSeg& s : line.segments)
                still.push_back(s.text);
        EXPECT_EQ(still, shown);
        c.back(*this);
        Feed(20);
        ExpectShowsTheRing();
        ASSERT_LE(int(view->Traffic().Lines().size()), Rows());
        EXPECT_GE(view->Traffic().Origin(), 0);
        ExpectDrawnAsRuns(*view, *doc);
    }
}
} // namespace
