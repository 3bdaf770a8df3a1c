#pragma once

#include <QByteArray>
#include <QString>

class CKestrov64Doc;

// The form `--demo` opens beside its scan window: every item kind on the
// moving values of kvsim --demo (holding register 1 ramps 0..999, 2 is a sine
// of -1000..1000, 3 counts, coil 1 blinks), with the pictures shipped in
// res/ (pictureDir).
namespace DemoForm {
void Fill(CKestrov64Doc& doc, const QByteArray& connection, const QString& pictureDir);
// The benchmark's form: `items` live items of the polled kinds in turn, four
// of them trends of two pens, on holding registers 1 to 20 (a point is shown
// by several items, as operator screens do), scanned every scanRate ms.
void FillBench(CKestrov64Doc& doc, const QByteArray& connection, int items, int32_t scanRate);
} // namespace DemoForm
