// The printed page of a scan window: its texts at their rows and columns,
// printed to PDF without a printer and read back with poppler's pdftotext
// (word boxes) and pdftoppm (the rendered page), and the preview.
#include "shell/test_ui_env.h"

#include "scan/CAppCore.h"
#include "link/ResultText.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ScanPrintPage.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CKestrov64View.h"
#include "scan/ui/ScanPrinting.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

TEST(ScanPrintPageText, DateAddressAndPointType)
{
    EXPECT_EQ(ScanPrintPage::DateLine(QDate(2024, 3, 5)), QStringLiteral("Tuesday  05'th March  2024"));
    EXPECT_EQ(ScanPrintPage::DateLine(QDate(2026, 12, 31)), QStringLiteral("Thursday  31'th December  2026"));
    const struct
    {
        uint16_t address;
        const char* text;
    } addresses[] = {{1, "Address: 0001"}, {0, "Address: 0000"}, {999, "Address: 0999"}, {12345, "Address: 12345"}};
    for (const auto& c : addresses)
        EXPECT_EQ(ScanPrintPage::AddressLine(c.address), QLatin1String(c.text)) << c.address;
    EXPECT_EQ(ScanPrintPage::PointTypeText(1), QStringLiteral("01: COIL STATUS"));
    EXPECT_EQ(ScanPrintPage::PointTypeText(2), QStringLiteral("02: INPUT STATUS"));
    EXPECT_EQ(ScanPrintPage::PointTypeText(3), QStringLiteral("03: HOLDING REGISTER"));
    EXPECT_EQ(ScanPrintPage::PointTypeText(4), QStringLiteral("04: INPUT REGISTER"));
    EXPECT_EQ(ScanPrintPage::PointTypeText(15), QString());
}

// Items fill a column of the screen's rows, then the next one, 18 character
// widths apart for registers and 12 for coils, whatever the page could hold.
TEST(ScanPrintPageText, ColumnsFollowTheScreenRows)
{
    CModbusMsg r;
    r.function = 3;
    r.address = 1;
    r.quantity = 100;
    for (int i = 0; i < 100; ++i)
        r.data[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    ScanPrintPage::Content c;
    c.request = &r;
    c.rowsPerColumn = 20;
    c.date = QDate(2024, 3, 5);
    ScanPrintPage::Metrics m;
    m.charWidth = 10;
    m.charHeight = 20;
    m.pageWidth = 2000;
    m.pageHeight = 20 * 70; // room for 60 rows
    const auto texts = ScanPrintPage::Texts(c, m);
    ASSERT_EQ(texts.size(), 8u + 100u);
    for (int i = 0; i < 100; ++i) {
        const auto& t = texts[8 + static_cast<size_t>(i)];
        EXPECT_EQ(t.at, QPoint(20 + (i / 20) * 180, 180 + (i % 20) * 20)) << i;
        EXPECT_EQ(t.text,
                  QStringLiteral("4%1: <%2>").arg(i + 1, 4, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0')));
    }
    r.function = 1;
    const auto coils = ScanPrintPage::Texts(c, m);
    EXPECT_EQ(coils[8 + 20].at, QPoint(20 + 120, 180));
    EXPECT_EQ(coils[8 + 20].text.left(6), QStringLiteral("00021:"));
    // Columns beyond the page's right edge are cut off, not moved to a second page.
    r.function = 3;
    m.pageWidth = 20 + 2 * 180;
    EXPECT_EQ(ScanPrintPage::Texts(c, m).size(), 8u + 40u);
    // The page shows the window's format, byte orders and text included.
    m.pageWidth = 2000;
    r.data[0] = 0xF642; // 123.456f = 42 F6 E9 79 as BADC
    r.data[1] = 0x79E9;
    r.data[2] = 0x4B56; // "KV"
    c.displayFormat = DisplayFormat::FloatBadc;
    auto page = ScanPrintPage::Texts(c, m);
    EXPECT_EQ(page[8].text, QStringLiteral("40001:  123.4560"));
    EXPECT_EQ(page[9].text, QStringLiteral("40002:"));
    c.displayFormat = DisplayFormat::Text;
    page = ScanPrintPage::Texts(c, m);
    EXPECT_EQ(page[10].text, QStringLiteral("40003: <KV>"));
}

class PrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        doc = std::make_unique<CKestrov64Doc>(core);
        doc->Poll().SetScanRate(100000); // no polls during the test
        CModbusMsg& r = doc->Poll().EditRequest();
        r.node = 7;
        r.function = 3;
        r.address = 1;
        r.quantity = 100;
        for (int i = 0; i < 100; ++i)
            r.data[static_cast<size_t>(i)] = static_cast<uint16_t>(1000 + i);
        view = std::make_unique<CKestrov64View>(*doc);
        view->show();
        kvui::Settle();
        // After the first poll tick found no connection.
        r.result = ResultCode::Timeout;
        doc->Poll().SetPollCount(123);
        doc->Poll().SetResponseCount(45);
        // A window just tall enough for 20 rows (its scroll bar included).
        for (int height = view->LineHeight() * 21; view->RowsPerColumn() < 20 && height < 2000; height += 2) {
            view->resize(600, height);
            emit doc->updateViews(CKestrov64Doc::HintNewData);
            kvui::Settle();
        }
        oldToday = ScanPrinting::SetToday([] { return QDate(2024, 3, 5); });
    }
    void TearDown() override
    {
        ScanPrinting::SetToday(oldToday);
        view.reset();
        doc.reset();
    }
    // The page printed to PDF; the metrics the page was laid out with.
    ScanPrintPage::Metrics PrintPdf(const QString& path, QPrinter& printer)
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        EXPECT_TRUE(ScanPrinting::PrintPage(*view, printer));
        QPainter probe;
        QPrinter again(QPrinter::HighResolution);
        again.setOutputFormat(QPrinter::PdfFormat);
        again.setOutputFileName(dir.filePath(QStringLiteral("probe.pdf")));
        again.setPageSize(QPageSize(QPageSize::A4));
        probe.begin(&again);
        const auto m = ScanPrintPage::Measure(probe);
        probe.end();
        return m;
    }
    static QString Run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        EXPECT_TRUE(p.waitForFinished(30000)) << program.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QTemporaryDir dir;
    CAppCore core;
    std::unique_ptr<CKestrov64Doc> doc;
    std::unique_ptr<CKestrov64View> view;
    ScanPrinting::Today oldToday;
};

struct Word
{
    double x, y, right;
    QString text;
};

std::vector<Word> Words(const QString& html)
{
    std::vector<Word> words;
    static const QRegularExpression re(QStringLiteral(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re"));
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        QString text = m.captured(4);
        text.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        text.replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), text});
    }
    return words;
}

TEST_F(PrintTest, PdfHasEveryTextAtItsRowAndColumn)
{
    ASSERT_EQ(view->RowsPerColumn(), 20);
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    const ScanPrintPage::Metrics m = PrintPdf(pdf, printer);
    const double toPoints = 72.0 / printer.resolution();
    // The printable area's origin on the PDF page, in points.
    const QRectF paper = printer.paperRect(QPrinter::Point);
    const QRectF area = printer.pageRect(QPrinter::Point);
    const QPointF origin = area.topLeft() - paper.topLeft();

    const auto words = Words(Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    auto content = ScanPrintPage::FromDocument(*doc, 20, false, QDate(2024, 3, 5));
    auto texts = ScanPrintPage::Texts(content, m);
    // The date line is centred at the bottom.
    texts.push_back({QPoint(-1, m.pageHeight - 2 * m.charHeight), ScanPrintPage::DateLine(content.date)});
    int checked = 0;
    for (const auto& t : texts) {
        if (t.text.isEmpty())
            continue;
        const QString first = t.text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        const double x = origin.x() + t.at.x() * toPoints;
        const double y = origin.y() + t.at.y() * toPoints;
        const double h = m.charHeight * toPoints;
        bool found = false;
        for (const Word& w : words)
            if (w.text == first && std::abs(w.y - y) < h / 2 && (t.at.x() < 0 || std::abs(w.x - x) < h / 2))
                found = true;
        EXPECT_TRUE(found) << t.text.toStdString() << " at " << x << "," << y;
        ++checked;
    }
    EXPECT_EQ(checked, 8 + 100 + 1);
    // The date line: its words in order on one line, two blanks after the
    // day's name and after the month, one between day and month.
    std::vector<Word> date;
    for (const Word& w : words)
        if (std::abs(w.y - (origin.y() + (m.pageHeight - 2 * m.charHeight) * toPoints)) < m.charHeight * toPoints / 2)
            date.push_back(w);
    ASSERT_EQ(date.size(), 4u);
    EXPECT_EQ(date[0].text + date[1].text + date[2].text + date[3].text, QStringLiteral("Tuesday05'thMarch2024"));
    const double oneBlank = date[2].x - date[1].right;
    EXPECT_GT(date[1].x - date[0].right, 1.5 * oneBlank);
    EXPECT_GT(date[3].x - date[2].right, 1.5 * oneBlank);
    // Centred on the printable width.
    const double middle = origin.x() + m.pageWidth * toPoints / 2;
    EXPECT_NEAR((date[0].x + date[3].right) / 2, middle, 3.0);
    // One page, never a second.
    const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n")))) << info.toStdString();
}

// The rendered page has ink exactly where the layout puts the five columns of
// twenty rows and nothing in a sixth column, and the program's own rendering
// of the same page (QPainter on an image) agrees row by row.
TEST_F(PrintTest, RenderedPageShowsFiveColumnsOfTwenty)
{
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    const ScanPrintPage::Metrics m = PrintPdf(pdf, printer);
    const int dpi = 100;
    Run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                     QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    page.save(QStringLiteral(KV_BUILD_DIR "/print-page.png"));
    const double scale = double(dpi) / printer.resolution();
    const QPointF origin =
        (printer.pageRect(QPrinter::DevicePixel).topLeft() - printer.paperRect(QPrinter::DevicePixel).topLeft()) *
        scale;
    auto inkIn = [&](const QImage& image, QPointF offset, double s, QRect deviceRect) {
        const QRect r = QRectF(offset + QPointF(deviceRect.topLeft()) * s, QSizeF(deviceRect.size()) * s).toRect();
        int ink = 0;
        for (int y = std::max(0, r.top()); y <= std::min(image.height() - 1, r.bottom()); ++y)
            for (int x = std::max(0, r.left()); x <= std::min(image.width() - 1, r.right()); ++x)
                if (qGray(image.pixel(x, y)) < 128)
                    ++ink;
        return ink;
    };
    // The program's own rendering of the same page on an image of the same
    // resolution, laid out with the image's own font metrics.
    const QSizeF areaInches = printer.pageRect(QPrinter::Inch).size();
    QImage own((areaInches * dpi).toSize(), QImage::Format_RGB32);
    own.setDotsPerMeterX(qRound(dpi / 0.0254));
    own.setDotsPerMeterY(qRound(dpi / 0.0254));
    own.fill(Qt::white);
    ScanPrintPage::Metrics ownMetrics;
    {
        QPainter p(&own);
        ownMetrics = ScanPrintPage::Measure(p);
        ScanPrintPage::Draw(p, ScanPrintPage::FromDocument(*doc, 20, false, QDate(2024, 3, 5)), ownMetrics);
    }
    own.save(QStringLiteral(KV_BUILD_DIR "/print-own.png"));
    const int w = m.charWidth;
    const int h = m.charHeight;
    const int ow = ownMetrics.charWidth;
    const int oh = ownMetrics.charHeight;
    for (int column = 0; column < 6; ++column) {
        for (int row = 0; row < 22; ++row) {
            // The middle of the reference "4nnnn:" of that cell.
            const QRect cell(2 * w + column * 18 * w, 9 * h + row * h + h / 4, 5 * w, h / 2);
            const QRect ownCell(2 * ow + column * 18 * ow, 9 * oh + row * oh + oh / 4, 5 * ow, oh / 2);
            const bool expected = column < 5 && row < 20;
            EXPECT_EQ(inkIn(page, origin, scale, cell) > 0, expected) << "pdf column " << column << " row " << row;
            EXPECT_EQ(inkIn(own, QPointF(), 1.0, ownCell) > 0, expected) << "own column " << column << " row " << row;
        }
    }
    // The frame around the counters, the separator and the date line.
    EXPECT_GT(inkIn(page, origin, scale, QRect(2 * w, 8 * h - h / 4, 30 * w, h / 2)), 0);
    EXPECT_GT(inkIn(page, origin, scale, QRect(77 * w - w / 2, 2 * h, w, 2 * h)), 0);
    EXPECT_GT(inkIn(page, origin, scale, QRect(0, m.pageHeight - 2 * h, m.pageWidth, h)), 0);
}

TEST_F(PrintTest, PreviewShowsThePage)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("preview.pdf")));
    bool shown = false;
    const auto old = ScanPrinting::SetPreviewRunner([&](QPrintPreviewDialog& dialog) {
        dialog.resize(900, 1000);
        dialog.show();
        kvui::Settle();
        QTest::qWait(200);
        kvui::Settle();
        const QImage shot = dialog.grab().toImage();
        shot.save(QStringLiteral(KV_BUILD_DIR "/print-preview.png"));
        // The page shows as white paper with dark text on it.
        int dark = 0;
        for (int y = 0; y < shot.height(); y += 2)
            for (int x = 0; x < shot.width(); x += 2)
                if (qGray(shot.pixel(x, y)) < 80)
                    ++dark;
        EXPECT_GT(dark, 200);
        shown = true;
        dialog.close();
    });
    ScanPrinting::Preview(*view, printer, nullptr);
    ScanPrinting::SetPreviewRunner(old);
    EXPECT_TRUE(shown);
}

TEST_F(PrintTest, PrintCommandRunsTheDialogAndIsOffInTrafficMode)
{
    EXPECT_TRUE(ScanPrinting::CanPrint(doc.get()));
    int dialogs = 0;
    const auto old = ScanPrinting::SetDialogRunner([&](QPrinter&, QWidget*) {
        ++dialogs;
        return false; // cancelled: nothing printed
    });
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath(QStringLiteral("cancelled.pdf"));
    printer.setOutputFileName(pdf);
    EXPECT_FALSE(ScanPrinting::Print(*view, printer, nullptr));
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(QFile::exists(pdf));
    ScanPrinting::SetDialogRunner(old);
    doc->Display().SetShowTraffic(1);
    EXPECT_FALSE(ScanPrinting::CanPrint(doc.get()));
}

} // namespace
