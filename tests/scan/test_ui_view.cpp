// The scan view draws incrementally: only cells and the status line whose
// text changed are repainted; an identical reply draws nothing at all.
#include "shell/test_ui_env.h"

#include "link/CAppCore.h"
#include "link/ResultText.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CKestrov64View.h"

#include <QScrollBar>
#include <QSignalSpy>

#include <memory>

namespace {
class ScanViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        doc = std::make_unique<CKestrov64Doc>(core);
        doc->scanRate = 100000; // the timer must not tick during a test
        doc->scanRequest.function = 3;
        doc->scanRequest.address = 1;
        doc->scanRequest.quantity = 40;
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
            doc->scanRequest.data[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 3 + 1);
        if (changedItem >= 0)
            doc->scanRequest.data[static_cast<size_t>(changedItem)] = value;
        doc->scanRequest.result = result;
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
    const Case cases[] = {
        {"identical reply", 0, -1, 0, 0},
        {"one value changed", 0, 7, 1, 0},
        {"same change again", 0, 7, 0, 0},
        {"back to the old value", 0, -1, 1, 0},
        {"only the status changed", 263, -1, 0, 1},
        {"status unchanged", 263, -1, 0, 0},
        {"status cleared", 0, -1, 0, 1},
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
    doc->displayFormat = DisplayFormat::Hex;
    emit doc->updateViews(CKestrov64Doc::HintDisplay);
    kvui::Settle();
    EXPECT_GT(view->CellsDrawn(), 1);
    EXPECT_EQ(view->CellText(1), QStringLiteral("40002: <0004H>"));
}

TEST_F(ScanViewTest, ScrollsByWholeColumnsAndStopsAtTheLastItem)
{
    doc->scanRequest.function = 1;
    doc->scanRequest.quantity = 100;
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
        doc->scanRequest.quantity = static_cast<uint16_t>(quantity);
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

    doc->scanRequest.function = 4; // input registers cannot be written
    emit doc->updateViews(CKestrov64Doc::HintPointType);
    kvui::Settle();
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(ScanViewTest, PollWithoutConnectionShowsNotConnectedAndCountsNothing)
{
    doc->scanRate = 20;
    emit doc->updateViews(CKestrov64Doc::HintScanRate);
    ASSERT_TRUE(kvui::WaitUntil([&] { return view->StatusText() == ResultText(ResultCode::NotConnected); }));
    EXPECT_EQ(doc->pollCount, 0);
    EXPECT_FALSE(view->IsOutstanding());
}
} // namespace
