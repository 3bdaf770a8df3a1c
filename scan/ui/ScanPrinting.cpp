/*
 * Prints or previews one page, either a scan view's or one drawn by a caller's function. Print and
 * Preview both end in DrawOn, which builds the page content from the document at that moment, so
 * the preview and the paper share one drawing path. The dialogs and the date go through
 * replaceable static functions that start out with the real behaviour.
 */
#include "scan/ui/ScanPrinting.h"

#include "scan/CAppCore.h"
#include "link/CConnect.h"
#include "scan/CKestrov64Doc.h"
#include "scan/ScanPrintPage.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CKestrov64View.h"

#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace {

ScanPrinting::DialogRunner& Dialog()
{
    static ScanPrinting::DialogRunner runner = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    return runner;
}

ScanPrinting::PreviewRunner& PreviewShow()
{
    static ScanPrinting::PreviewRunner runner = [](QPrintPreviewDialog& dialog) { dialog.exec(); };
    return runner;
}

ScanPrinting::Today& TodayFn()
{
    static ScanPrinting::Today today = [] { return QDate::currentDate(); };
    return today;
}

bool Wide32(const CKestrov64Doc& doc)
{
    return doc.App().CarriesWide32(doc.ConnectionName());
}

// Draws the page on a printer that the caller has set up; one page, never a
// second one.
bool DrawOn(CKestrov64View& view, QPrinter& printer)
{
    CKestrov64Doc* doc = view.Document();
    if (!doc)
        return false;
    QPainter painter;
    // Fails when the printer cannot be started; nothing has been drawn by then.
    if (!painter.begin(&printer))
        return false;
    const auto content = ScanPrintPage::FromDocument(*doc, view.RowsPerColumn(), Wide32(*doc), TodayFn()());
    ScanPrintPage::Draw(painter, content);
    // Ended by hand rather than by the destructor, so that the result of finishing the job reaches
    // the caller.
    return painter.end();
}

} // namespace

// Returns the previous runner, which is what to pass back to undo the change. An empty runner does
// not restore the dialog here: calling it throws std::bad_function_call.
ScanPrinting::DialogRunner ScanPrinting::SetDialogRunner(DialogRunner runner)
{
    return std::exchange(Dialog(), std::move(runner));
}

ScanPrinting::PreviewRunner ScanPrinting::SetPreviewRunner(PreviewRunner runner)
{
    return std::exchange(PreviewShow(), std::move(runner));
}

ScanPrinting::Today ScanPrinting::SetToday(Today today)
{
    return std::exchange(TodayFn(), std::move(today));
}

bool ScanPrinting::CanPrint(const CKestrov64Doc* doc)
{
    return doc && !doc->isForm && doc->Display().ShowTraffic() == 0 && doc->scanView;
}

bool ScanPrinting::Print(CKestrov64View& view, QPrinter& printer, QWidget* parent)
{
    // One page: a range in the dialog means nothing here.
    printer.setFromTo(0, 0);
    if (!Dialog()(printer, parent))
        return false;
    return PrintPage(view, printer);
}

bool ScanPrinting::PrintPage(CKestrov64View& view, QPrinter& printer)
{
    return DrawOn(view, printer);
}

void ScanPrinting::Preview(CKestrov64View& view, QPrinter& printer, QWidget* parent)
{
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QObject::tr("Print Preview"));
    QPointer<CKestrov64View> target(&view);
    // Runs each time the preview wants its page, reading the document anew. The QPointer turns
    // null if the view is destroyed while the dialog is open, and then nothing is drawn.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [target](QPrinter* p) {
        if (target)
            DrawOn(*target, *p);
    });
    PreviewShow()(dialog);
}

bool ScanPrinting::PrintWith(QPrinter& printer, QWidget* parent, const PageDrawer& draw)
{
    printer.setFromTo(0, 0);
    if (!Dialog()(printer, parent))
        return false;
    // draw returns nothing, so true means only that the dialog was accepted, unlike Print, which
    // also reports the drawing.
    draw(printer);
    return true;
}

void ScanPrinting::PreviewWith(QPrinter& printer, QWidget* parent, const PageDrawer& draw)
{
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setWindowTitle(QObject::tr("Print Preview"));
    // draw is captured by reference, so it must stay valid until the dialog is done; the runner
    // has to finish with the dialog before it returns.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&draw](QPrinter* p) { draw(*p); });
    PreviewShow()(dialog);
}
