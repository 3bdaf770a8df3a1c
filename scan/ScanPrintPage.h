#pragma once

#include <QDate>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <vector>

class CKestrov64Doc;
class CModbusMsg;
class QPainter;

// The one printed page of a scan window: definition, counters, status, the
// values in the screen's column arrangement and the date at the bottom. It
// draws on any QPainter (a printer, a PDF writer, a preview page or an
// image), so the print command, the preview and the tests share it.
// Positions are multiples of the painter's default font: w its average
// character width, h its height, both in the device's units.
class ScanPrintPage
{
public:
    // What the page shows; the document fills it (FromDocument) and a test
    // can set it by hand.
    struct Content
    {
        const CModbusMsg* request = nullptr; // definition, result code and data
        int32_t pollCount = 0;
        int32_t responseCount = 0;
        int displayFormat = 2;
        bool wide32 = false;   // the connection carries 32-bit registers
        int rowsPerColumn = 1; // as on the screen
        QDate date;            // the date line's date
    };
    // The printer's font and page as measured when printing begins.
    struct Metrics
    {
        int charWidth = 1;
        int charHeight = 1;
        int pageWidth = 0;
        int pageHeight = 0;
        // Measured, as the page rows and columns always were, but the layout
        // goes by the screen's rows per column.
        int pageRows = 0;
        int pageColumns = 0;
    };
    // One text of the page with the top-left corner of its position.
    struct Text
    {
        QPoint at;
        QString text;
    };

    static Content FromDocument(const CKestrov64Doc& doc, int rowsPerColumn, bool wide32, QDate date);
    // The painter's current font on its device, and the device's size.
    static Metrics Measure(QPainter& painter);
    // Every text of the page in drawing order; items whose position falls
    // off the page are left out (the page cuts them off anyway).
    static std::vector<Text> Texts(const Content& content, const Metrics& metrics);
    static void Draw(QPainter& painter, const Content& content);
    static void Draw(QPainter& painter, const Content& content, const Metrics& metrics);

    // "Tuesday  05'th March  2024": English names whatever the locale, the
    // suffix always "'th".
    static QString DateLine(QDate date);
    // "Address: 0001": the stored start address in four places, blanks zeroed.
    static QString AddressLine(uint16_t address);
    // "03: HOLDING REGISTER" and so on; empty for another function code.
    static QString PointTypeText(int function);
};
