// Scan windows on kvsim's table of known values in every byte order
// (--byte-orders): each format shows its own order's value right, and the
// windows of each family can be written to KV_SCREENSHOTS for a person to
// look at.
#include "writes/test_ui_writes_support.h"

#include "scan/ValueFormat.h"

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace {
using namespace kvwrites;
using kvpeers::Kvsim;
namespace F = DisplayFormat;

void Save(QWidget& widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("KV_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    EXPECT_TRUE(widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

struct Family
{
    const char* name;
    uint16_t start; // first register of the family in kvsim's table
    int span;       // registers per value
    int formats[4]; // in kvsim's order: ABCD, CDAB, BADC, DCBA
    const char* text;
};

TEST(ByteOrdersOnKvsim, EachFormatShowsItsOwnOrdersValue)
{
    Kvsim sim({"--tcp", "127.0.0.1:0", "--byte-orders", "--quiet"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    MessageLog log;
    CMainFrame frame;
    frame.resize(1100, 900);
    frame.show();
    ASSERT_NE(Open(frame, Tcp("kvsim", sim.port())), nullptr);
    const Family families[] = {
        {"float", 1001, 2, {F::FloatMsrf, F::FloatLsrf, F::FloatBadc, F::FloatDcba}, "  123.4560"},
        {"int32", 1011, 2, {F::LongMsrf, F::LongLsrf, F::LongBadc, F::LongDcba}, " <-123456789>"},
        {"uint32", 1021, 2, {F::ULongMsrf, F::ULongLsrf, F::ULongBadc, F::ULongDcba}, " <3000000000>"},
        {"double", 1031, 4, {F::DoubleMsrf, F::DoubleLsrf, F::DoubleBadc, F::DoubleDcba}, "  123456.789000"},
        {"int64", 1051, 4, {F::Int64Abcd, F::Int64Cdab, F::Int64Badc, F::Int64Dcba}, " <-1234567890123456789>"},
        {"uint64", 1071, 4, {F::UInt64Abcd, F::UInt64Cdab, F::UInt64Badc, F::UInt64Dcba}, " <12345678901234567890>"},
    };
    for (const Family& fam : families) {
        SCOPED_TRACE(fam.name);
        CChildFrame* f = Window(frame, 3, fam.start, static_cast<uint16_t>(4 * fam.span), fam.formats[0]);
        ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(f); }));
        for (int o = 0; o < 4; ++o) {
            f->Document()->Display().SetFormat(fam.formats[o]);
            emit f->Document()->updateViews(CKestrov64Doc::HintDisplay);
            kvui::Settle();
            const int item = o * fam.span;
            const QString label = QStringLiteral("4%1:").arg(fam.start + item, 4, 10, QLatin1Char('0'));
            EXPECT_EQ(f->ScanView()->CellText(item), label + QString::fromLatin1(fam.text)) << "order " << o;
            // The other orders' registers read as other values.
            for (int other = 0; other < 4; ++other)
                if (other != o)
                    EXPECT_NE(f->ScanView()->CellText(other * fam.span).mid(6), QString::fromLatin1(fam.text))
                        << o << " shows " << other;
        }
        // Leave the window in a byte-swapped order for the picture.
        f->Document()->Display().SetFormat(fam.formats[2]);
        emit f->Document()->updateViews(CKestrov64Doc::HintDisplay);
    }
    CChildFrame* text = Window(frame, 3, 1091, 20, F::Text);
    ASSERT_TRUE(kvui::WaitUntil([&] { return Polled(text); }));
    kvui::Settle();
    const char* high[] = {" <KE>", " <ST>", " <RO>", " <V6>", " <4 >", " <SN>", " <-0>", " <04>", " <2.>", " <..>"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(text->ScanView()->CellText(i).mid(6), QString::fromLatin1(high[i])) << i;
    // The swapped copy ten registers on reads right only in the swapped format.
    EXPECT_EQ(text->ScanView()->CellText(10).mid(6), QStringLiteral(" <EK>"));
    text->Document()->Display().SetFormat(F::TextSwapped);
    emit text->Document()->updateViews(CKestrov64Doc::HintDisplay);
    kvui::Settle();
    EXPECT_EQ(text->ScanView()->CellText(10).mid(6), QStringLiteral(" <KE>"));
    EXPECT_EQ(text->ScanView()->CellText(18).mid(6), QStringLiteral(" <2.>"));
    text->Document()->Display().SetFormat(F::Text);
    emit text->Document()->updateViews(CKestrov64Doc::HintDisplay);

    frame.MdiArea()->tileSubWindows();
    kvui::Settle();
    Save(frame, QStringLiteral("byteorders_families"));
    // One window of 64-bit unsigned values alone, maximised, and one of text.
    for (QMdiSubWindow* w : frame.MdiArea()->subWindowList()) {
        const auto* child = qobject_cast<CChildFrame*>(w);
        if (!child)
            continue;
        const int format = child->Document()->Display().Format();
        if (format == F::UInt64Badc || format == F::Text) {
            w->showMaximized();
            kvui::Settle();
            Save(frame, format == F::Text ? QStringLiteral("byteorders_text") : QStringLiteral("byteorders_uint64"));
            w->showNormal();
        }
    }
    EXPECT_TRUE(log.messages.empty()) << log.Texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
