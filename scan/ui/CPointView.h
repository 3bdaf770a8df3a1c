#pragma once

#include <QPointer>
#include <QWidget>

class CKestrov64Doc;
class QComboBox;
class QLineEdit;
class QPushButton;

// The definition pane above a scan window's data: slave address, start
// address, length and point type, edited in place (each keystroke that gives a
// valid value takes effect), and the document's two counters with "Reset Ctrs".
// Geometry is laid out in character cells of the system fixed font.
class CPointView : public QWidget
{
    Q_OBJECT
public:
    enum : int
    {
        kPointType = 1,
        kSlave = 6,
        kAddress = 7,
        kLength = 8,
        kReset = 9
    };

    explicit CPointView(CKestrov64Doc& doc, QWidget* parent = nullptr);

    // Wide enough for every control on three rows; narrower, the counters
    // and "Reset Ctrs" move under the fields, so that a tiled or small
    // window still shows them whole.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int WideWidth() const { return 78 * w + 4; }
    int NarrowWidth() const { return 46 * w + 4; }
    bool IsNarrow() const { return narrow; }
    // The height the pane needs at a width.
    int HeightFor(int width) const;

    // Texts as the pane shows them.
    static QString SlaveText(int node);
    static QString AddressText(int address, bool hex); // address 0 stands for 65536
    static QString CounterText(int which, int32_t value);

    // Where the counters are painted (what hints 1 and 112 refresh).
    QRect CounterRect() const;

    // The most points one read of this function may ask for (125 registers,
    // 2000 coils or inputs); 0 for a function that is not a read.
    static int ReadLimit(int function);
    // The pane's note when the length is beyond what the function can read
    // in one request (the slave would refuse it); empty otherwise.
    static QString LimitNote(int function, int quantity);
    QString LimitNote() const;
    // What the note line shows: the read limit note, else the real poll
    // interval when the window polls clearly more slowly than its scan rate.
    QString NoteText() const;
    QRect NoteRect() const;
    // Where "(HEX)" is painted while addresses are hexadecimal: after the
    // address field on its row.
    QRect HexMarkRect() const;

signals:
    // The pane changed the document's definition; the frame marks it modified.
    void documentModified();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnHint(int hint);
    void Reload();
    void SlaveEdited(const QString& text);
    void AddressEdited(const QString& text);
    void LengthEdited(const QString& text);
    void PointTypeChosen(int index);
    static QRect Edges(int left, int top, int right, int bottom);

    // The document outlives its views in normal use; the guard only keeps a
    // late signal from reaching a destroyed one.
    QPointer<QObject> docAlive;
    CKestrov64Doc* docPtr = nullptr;
    CKestrov64Doc* Doc() const { return docAlive ? docPtr : nullptr; }
    int w = 8;  // average character width of the fixed font
    int h = 16; // character height of the fixed font
    QLineEdit* slave = nullptr;
    QLineEdit* address = nullptr;
    QLineEdit* length = nullptr;
    QComboBox* pointType = nullptr;
    QPushButton* reset = nullptr;
    QString shownNote; // what the note line shows now
    bool narrow = false;
    void Layout();
    QRect CounterRectFor(bool narrowLayout) const;
};
