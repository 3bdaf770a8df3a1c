// The scan view draws incrementally: only cells and the status line whose
// text changed are repainted; an identical reply draws nothing at all.
#include "shell/test_ui_env.h"

#include "scan/CAppCore.h"
#include "link/ResultText.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CKestrov64View.h"

#include <QImage>
#include <QKeySequence>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <memory>

namespace {
class ScanViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        doc = std::make_unique<CKestrov64Doc>(core);
        doc->Poll().SetScanRate(100000); // the timer must not tick during a test
        doc->Poll().EditRequest().function = 3;
        doc->Poll().EditRequest().address = 1;
        doc->Poll().EditRequest().quantity = 40;
        view = std::make_unique<CKestrov64View>(*doc);
        view->resize(700, 300);
        view->show();
        kvui::Settle();
        Reply(0);
    }
    void TearDown() override
    {
        view.reset();
        doc.reset();
    }
    // A reply as HandleReply stores it: data words, result code, hint 1.
    void Reply(int result, int changedItem = -1, uint16_t value = 0)
    {
        for (int i = 0; i < 40; ++i)
            doc->Poll().EditRequest().data[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 3 + 1);
        if (changedItem >= 0)
            doc->Poll().EditRequest().data[static_cast<size_t>(changedItem)] = value;
        doc->Poll().EditRequest().result = result;
        emit doc->updateViews(CKestrov64Doc::HintNewData);
        kvui::Settle();
    }

    CAppCore core;
    std::unique_ptr<CKestrov64Doc> doc;
    std::unique_ptr<CKestrov64View> view;
};

TEST_F(ScanViewTest, RepaintsExactlyWhatChanged)
{
    struct Case
    {
        const char* what;
        int result;
        int changedItem;
        int cells;
        int status;
    };
    // A failed reply leaves the values as they were, but they are no longer
    // live: every cell is drawn again, dimmed, and again when a good reply
    // makes them live.
    const int all = 40;
    ASSERT_GE(view->RowsPerColumn() * (view->viewport()->width() / view->ColumnWidth()), all);
    const Case cases[] = {
        {"identical reply", 0, -1, 0, 0},
        {"one value changed", 0, 7, 1, 0},
        {"same change again", 0, 7, 0, 0},
        {"back to the old value", 0, -1, 1, 0},
        {"only the status changed: the values turn dim", 263, -1, all, 1},
        {"status unchanged", 263, -1, 0, 0},
        {"status cleared: the values are live again", 0, -1, all, 1},
        {"identical reply after that", 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        view->ResetDrawCounters();
        Reply(c.result, c.changedItem, 12345);
        EXPECT_EQ(view->CellsDrawn(), c.cells) << c.what;
        EXPECT_EQ(view->StatusDrawn(), c.status) << c.what;
    }
}

TEST_F(ScanViewTest, CellsShowReferenceAndValue)
{
    Reply(0, 2, 42);
    EXPECT_EQ(view->CellText(0), QStringLiteral("40001: <00001>"));
    EXPECT_EQ(view->CellText(2), QStringLiteral("40003: <00042>"));
}

TEST_F(ScanViewTest, ShorterStatusTextReplacesLongerCompletely)
{
    Reply(ResultCode::InvalidResponse);
    EXPECT_EQ(view->StatusText(), ResultText(ResultCode::InvalidResponse));
    Reply(ResultCode::Timeout);
    EXPECT_EQ(view->StatusText(), ResultText(ResultCode::Timeout));
}

TEST_F(ScanViewTest, DisplayChangeRepaintsEverything)
{
    view->ResetDrawCounters();
    doc->Display().SetFormat(DisplayFormat::Hex);
    emit doc->updateViews(CKestrov64Doc::HintDisplay);
    kvui::Settle();
    EXPECT_GT(view->CellsDrawn(), 1);
    EXPECT_EQ(view->CellText(1), QStringLiteral("40002: <0004H>"));
}

TEST_F(ScanViewTest, ScrollsByWholeColumnsAndStopsAtTheLastItem)
{
    doc->Poll().EditRequest().function = 1;
    doc->Poll().EditRequest().quantity = 100;
    emit doc->updateViews(CKestrov64Doc::HintQuantity);
    kvui::Settle();
    const int rows = view->RowsPerColumn();
    ASSERT_GE(rows, 2);
    view->ScrollColumns(1);
    EXPECT_EQ(view->FirstIndex(), rows);
    view->ScrollColumns(-1);
    EXPECT_EQ(view->FirstIndex(), 0);
    view->ScrollColumns(1000);
    EXPECT_EQ(view->FirstIndex(), 99);
    view->ScrollColumns(-1000);
    EXPECT_EQ(view->FirstIndex(), 0);
}

// The scroll bar is there only while there is a column to scroll to, and
// showing or hiding it never makes the window flip back: at every height,
// from less than one line up, the bar settles shown exactly when its range
// is not empty, and the range follows the rows counted with the bar in place.
TEST_F(ScanViewTest, ScrollBarOnlyWhileThereIsAColumnToScrollTo)
{
    const QScrollBar* bar = view->horizontalScrollBar();
    const int line = view->LineHeight();
    for (int quantity : {10, 40}) {
        doc->Poll().EditRequest().quantity = static_cast<uint16_t>(quantity);
        emit doc->updateViews(CKestrov64Doc::HintQuantity);
        for (int height = line / 2; height < 45 * line; height += 3) {
            view->resize(700, height);
            kvui::Settle();
            const int withBar =
                view->viewport()->height() - (bar->isVisible() ? 0 : bar->sizeHint().height()) - view->HeaderHeight();
            const int rows = withBar / line;
            const int maximum = rows >= 1 ? quantity / rows : 0;
            ASSERT_EQ(bar->maximum(), maximum) << quantity << " at " << height;
            ASSERT_EQ(bar->isVisible(), maximum > 0) << quantity << " at " << height;
        }
    }
}

TEST_F(ScanViewTest, ItemUnderThePointAndWritableDispatch)
{
    const int lh = view->LineHeight();
    const int rows = view->RowsPerColumn();
    const int col = view->ColumnWidth();
    EXPECT_EQ(view->ItemAt(QPoint(5, lh / 2)), -1); // the status line
    EXPECT_EQ(view->ItemAt(QPoint(5, lh + lh / 2)), 0);
    EXPECT_EQ(view->ItemAt(QPoint(col + 5, 2 * lh + lh / 2)), rows + 1);

    QSignalSpy spy(view.get(), &CKestrov64View::writeRequested);
    const QPoint second(5, 2 * lh + lh / 2);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);

    doc->Poll().EditRequest().function = 4; // input registers cannot be written
    emit doc->updateViews(CKestrov64Doc::HintPointType);
    kvui::Settle();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ScanViewTest, PollWithoutConnectionShowsNotConnectedAndCountsNothing)
{
    ASSERT_FALSE(view->ValuesDimmed());
    doc->Poll().SetScanRate(20);
    emit doc->updateViews(CKestrov64Doc::HintScanRate);
    ASSERT_TRUE(kvui::WaitUntil([&] { return view->StatusText() == ResultText(ResultCode::NotConnected); }));
    EXPECT_EQ(doc->Poll().PollCount(), 0);
    EXPECT_FALSE(view->IsOutstanding());
    // The values of the last reply stay, but no longer look live.
    EXPECT_EQ(view->CellText(2), QStringLiteral("40003: <00007>"));
    EXPECT_TRUE(view->ValuesDimmed());
}

// The darkest colour drawn inside a rectangle of the view.
QColor DarkestIn(CKestrov64View& view, const QRect& rect)
{
    const QImage image = view.viewport()->grab().toImage();
    QColor darkest = Qt::white;
    for (int y = rect.top(); y <= rect.bottom() && y < image.height(); ++y)
        for (int x = rect.left(); x <= rect.right() && x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < darkest.lightness())
                darkest = c;
        }
    return darkest;
}

// Values not from the latest reply (a failed poll, nothing read yet) are
// drawn half way between the text and the background colour; the status
// line keeps its colour.
TEST_F(ScanViewTest, ValuesNotFromTheLatestReplyAreDrawnDimmed)
{
    const QRect cell(0, view->HeaderHeight(), view->ColumnWidth(), view->LineHeight());
    const QRect status(0, 0, view->viewport()->width(), view->HeaderHeight());
    EXPECT_FALSE(view->ValuesDimmed());
    EXPECT_LT(DarkestIn(*view, cell).lightness(), 40); // black text

    Reply(ResultCode::Timeout);
    EXPECT_TRUE(view->ValuesDimmed());
    EXPECT_EQ(view->CellText(0), QStringLiteral("40001: <00001>"));
    const QColor dim = DarkestIn(*view, cell);
    EXPECT_GT(dim.lightness(), 70) << dim.name().toStdString();
    EXPECT_LT(dim.lightness(), 140) << dim.name().toStdString(); // still readable on 0xC0C0C0
    EXPECT_GT(DarkestIn(*view, status).red(), 150);              // the red status text

    Reply(0);
    EXPECT_FALSE(view->ValuesDimmed());
    EXPECT_LT(DarkestIn(*view, cell).lightness(), 40);

    if (const QString folder = qEnvironmentVariable("KV_SCREENSHOTS"); !folder.isEmpty()) {
        Reply(ResultCode::Timeout);
        view->viewport()->grab().save(folder + QStringLiteral("/CKestrov64View_timeout.png"));
    }
}

// A new document's zeros were never read: dimmed from the first paint.
TEST(ScanViewFresh, UninitializedValuesAreDimmed)
{
    CAppCore core;
    CKestrov64Doc doc(core);
    doc.Poll().SetScanRate(100000);
    CKestrov64View view(doc);
    view.resize(400, 200);
    view.show();
    kvui::Settle();
    // (Uninitialized, or Device NOT CONNECTED once the first tick ran.)
    EXPECT_NE(doc.Poll().Request().result, 0);
    EXPECT_TRUE(view.ValuesDimmed());
}

// Sideways scrolling without the scroll bar: the wheel (either direction)
// by one column a notch, the arrows by a column, Page Up/Down by the columns
// in view, Home and End to the ends of the bar's range.
TEST_F(ScanViewTest, WheelAndKeysScrollByColumns)
{
    doc->Poll().EditRequest().function = 1;
    doc->Poll().EditRequest().quantity = 2000;
    emit doc->updateViews(CKestrov64Doc::HintQuantity);
    kvui::Settle();
    const int rows = view->RowsPerColumn();
    ASSERT_GE(rows, 2);
    const int page = view->VisibleColumns();
    ASSERT_GE(page, 2);
    const auto wheel = [&](QPoint angle) {
        QWheelEvent event(QPointF(50, 50), view->mapToGlobal(QPointF(50, 50)), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
    };
    wheel(QPoint(0, -120)); // one notch down
    EXPECT_EQ(view->FirstIndex(), rows);
    wheel(QPoint(0, 120));
    EXPECT_EQ(view->FirstIndex(), 0);
    wheel(QPoint(0, -60)); // half notches add up
    EXPECT_EQ(view->FirstIndex(), 0);
    wheel(QPoint(0, -60));
    EXPECT_EQ(view->FirstIndex(), rows);
    wheel(QPoint(-240, 0)); // tilted right: two columns on
    EXPECT_EQ(view->FirstIndex(), 3 * rows);
    wheel(QPoint(0, 1200)); // beyond the start stops there
    EXPECT_EQ(view->FirstIndex(), 0);

    struct Step
    {
        Qt::Key key;
        int firstIndex;
    };
    const int end = std::min(1999, view->horizontalScrollBar()->maximum() * rows);
    const Step steps[] = {
        {Qt::Key_Right, rows},       {Qt::Key_PageDown, rows + page * rows},
        {Qt::Key_Left, page * rows}, {Qt::Key_PageUp, 0},
        {Qt::Key_End, end},          {Qt::Key_PageDown, 1999},
        {Qt::Key_Home, 0},           {Qt::Key_PageUp, 0},
    };
    for (const Step& s : steps) {
        QTest::keyClick(view.get(), s.key);
        EXPECT_EQ(view->FirstIndex(), s.firstIndex) << QKeySequence(s.key).toString().toStdString();
        EXPECT_EQ(view->horizontalScrollBar()->sliderPosition(), view->FirstIndex() / rows);
    }
    EXPECT_EQ(view->focusPolicy(), Qt::WheelFocus);
}
} // namespace
