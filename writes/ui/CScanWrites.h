#pragma once

#include <QObject>
#include <QPointer>

class CKestrov64Doc;
class CKestrov64View;
struct MultiDlgValues;

// The write commands of one scan view: the dialog a double-click on a point
// opens (by point type, display format and, on DANIEL/ENRON/OMNI connections,
// the document's address area), Force Coils, Preset Regs and Mask Write. All
// of them fill the view's write record and queue it through the document; a
// queued write holds the mouse and shows the busy cursor until the document's
// write-completion notice (hint 109), which the view handles.
class CScanWrites : public QObject
{
    Q_OBJECT
public:
    // Creates the writes of view as its child; the view's double-click
    // signal opens the write dialogs from then on.
    static CScanWrites* Attach(CKestrov64View* view);
    // The writes attached to view, or nullptr.
    static CScanWrites* Of(const CKestrov64View* view);

    // A double-click on item of the grid (the view found it).
    void WritePoint(int item);
    // Setup > Extended commands.
    void ForceCoils();
    void PresetRegs();
    void MaskWrite();

    // The busy state of a queued write: mouse held, busy cursor.
    void BeginWriteBusy();
    bool IsBusy() const;

private:
    explicit CScanWrites(CKestrov64View* view);
    bool Wide32() const;
    // The document polls a 32-bit area of a DANIEL/ENRON/OMNI connection.
    bool DocumentHas32BitPoints() const;
    MultiDlgValues BlockPreset() const;
    CKestrov64Doc* Doc() const;

    QPointer<CKestrov64View> view;
};
