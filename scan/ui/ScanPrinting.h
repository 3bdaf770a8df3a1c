#pragma once

#include <QDate>

#include <functional>

class CKestrov64Doc;
class CKestrov64View;
class QPrinter;
class QPrintPreviewDialog;
class QWidget;

// File > Print... and File > Print Preview of a scan window: the print
// dialog, the one page (ScanPrintPage) on the chosen printer, and the preview
// that shows the same page. Print to PDF needs no printer.
class ScanPrinting
{
public:
    // Runs the print dialog on printer; true when the user chose to print.
    // Replaceable so that tests print without a dialog.
    using DialogRunner = std::function<bool(QPrinter& printer, QWidget* parent)>;
    static DialogRunner SetDialogRunner(DialogRunner runner);
    // Shows the preview dialog (exec). Replaceable so that tests can look at
    // it and close it.
    using PreviewRunner = std::function<void(QPrintPreviewDialog& dialog)>;
    static PreviewRunner SetPreviewRunner(PreviewRunner runner);
    // The date the page's bottom line shows; today unless a test sets it.
    using Today = std::function<QDate()>;
    static Today SetToday(Today today);

    // Printing makes sense for a scan document that shows its data (not its
    // traffic): what enables Print and Print Preview.
    static bool CanPrint(const CKestrov64Doc* doc);

    // The print command: dialog, then the page. False when cancelled or when
    // the printer could not be started.
    static bool Print(CKestrov64View& view, QPrinter& printer, QWidget* parent);
    // The page on printer, without a dialog: one job, one page.
    static bool PrintPage(CKestrov64View& view, QPrinter& printer);
    static void Preview(CKestrov64View& view, QPrinter& printer, QWidget* parent);

    // The same dialog and preview for another kind of window (a custom form):
    // draw puts its page on the printer it is given.
    using PageDrawer = std::function<void(QPrinter& printer)>;
    static bool PrintWith(QPrinter& printer, QWidget* parent, const PageDrawer& draw);
    static void PreviewWith(QPrinter& printer, QWidget* parent, const PageDrawer& draw);
};
