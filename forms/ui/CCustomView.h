#pragma once

#include "forms/CMMI_Item.h"
#include "forms/ui/ItemProperties.h"

#include <QBasicTimer>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CKestrov64Doc;
class CFormItems;
class IWriteAsk;
class QPainter;
class QPrinter;

// The window of a custom form: paints the form's items, runs the poll timer
// (timer 1, at the document's scan rate), lets the user build the form with
// the mouse while it is unlocked (a rubber band inserts an item, a drag moves
// one, a right click edits or deletes one) and, locked, lets hot texts be
// clicked. A double-click on a write-enabled item asks for a value and
// writes it, in either mode. Painting is incremental: a data update draws
// only the items marked dirty over the form's picture; a reply that changes
// nothing marks nothing
// and repaints nothing. Erasing (a press or release of a mouse button, a
// resize, and any paint the window system asks for, such as an uncovered
// part) fills the background and draws every item again. The picture is kept
// by the view, so what the screen shows always comes from it, never from
// pixels the window system left behind.
class CCustomView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPollTimerId = 1;

    explicit CCustomView(CKestrov64Doc& doc, QWidget* parent = nullptr);
    ~CCustomView() override;

    CKestrov64Doc* Document() const;
    CFormItems* Items() const;
    int MouseMode() const { return mouseMode; }
    // The band being drawn (mouseMode 1), as the pointer left it.
    ItemRect RubberBand() const { return rubberBand.rect; }
    int InsertType() const { return insertType; }

    // The dialogs the editing opens, replaceable so that tests can answer
    // them: the insertion list (a type code or none), an item's property
    // dialog, and the delete question (true for Yes).
    using InsertChooser = std::function<std::optional<int>(QWidget* parent)>;
    using PropertiesEditor =
        std::function<PropertiesOutcome(QWidget* parent, CMMI_Item& item, const ItemPropertiesContext& context)>;
    using DeleteQuestion = std::function<bool(QWidget* parent)>;
    void SetInsertChooser(InsertChooser chooser);
    void SetPropertiesEditor(PropertiesEditor editor);
    void SetDeleteQuestion(DeleteQuestion question);
    // How items ask for the value of a write (none: the write dialogs).
    void SetWriteAsk(IWriteAsk* ask);
    // What the property dialogs offer: the names of the open connections.
    ItemPropertiesContext PropertiesContext() const;
    int ClientWidth() const { return clientWidth; }
    int ClientHeight() const { return clientHeight; }
    bool TimerRunning() const { return pollTimer.isActive(); }
    int TimerPeriod() const { return timerPeriod; }

    // File > Custom Form > Lock and UnLock, with the password dialogs.
    void Lock();
    void UnLock();
    bool CanLock() const;
    bool CanUnLock() const;

    // One tick of timer 1 (the timer calls it; tests call it directly).
    void PollTick();

    // Prints the form on painter at scale (form pixels to device pixels):
    // the background in the form's colour, then every item's Print in list
    // order. The print scale of a page: its width in device pixels over the
    // client width (integer division, at least 1).
    void PrintForm(QPainter& painter, int scale) const;
    int PrintScale(int pageWidthPixels) const;
    // The print flow: a single page on printer.
    void Print(QPrinter& printer) const;

    // Items drawn by the paints so far: a test reads it to prove that an
    // unchanged reply repaints nothing.
    int ItemsDrawn() const { return itemsDrawn; }
    int Paints() const { return paints; }
    void ResetDrawCounters() { itemsDrawn = paints = 0; }

    // The whole form as the screen shows it after erasing, the band being
    // drawn included, on any device (pictures of it); the items' marks for
    // the next paint stay as they are.
    void RenderForm(QPainter& painter) const;

    // Repaints the whole form, background first.
    void RepaintErased();

    // As large as the items reach (from the origin, a small margin beyond the
    // farthest edge), so that the window scrolls to what lies outside it.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override { return minimumSizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnHint(int hint);
    void StartTimer();
    bool WindowShown() const;
    CMMI_Item* ItemAt(const QPoint& point) const;
    void QueueWrite(CMMI_Item& item);
    void LeftPress(const QPoint& point);
    void RightPress(const QPoint& point);
    void InsertFromBand();
    // After the item's dialog said "&Delete" (or was cancelled): the question.
    void AskDelete(CMMI_Item* item);
    int IndexOf(const CMMI_Item* item) const;
    QPoint Clamped(const QPoint& point) const;
    void DrawBand(QPainter& painter, ColorRef background) const;

    QPointer<CKestrov64Doc> doc;
    QBasicTimer pollTimer;
    int timerPeriod = 0;
    int mouseMode = 0;
    CMMI_Item rubberBand;
    QPoint lastPoint;
    int insertType = 0;
    InsertChooser insertChooser;
    PropertiesEditor propertiesEditor;
    DeleteQuestion deleteQuestion;
    std::unique_ptr<IWriteAsk> dialogAsk;
    IWriteAsk* writeAsk = nullptr;
    int clientWidth = 0;
    int clientHeight = 0;
    bool eraseNext = true;
    // Set between a data update's request for a paint and that paint: every
    // other paint erases.
    bool dataPaintPending = false;
    QPixmap picture;
    int itemsDrawn = 0;
    int paints = 0;
};
