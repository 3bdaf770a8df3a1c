/*
 * Widens a dialog whose title needs more room than its window has. An application-wide event
 * filter catches each dialog's show event and calls Apply, which puts the missing width into the
 * dialog's own layout and records the width it provided for in a property on the dialog.
 */
#include "common/ui/TitleFit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGridLayout>
#include <QSpacerItem>

namespace {
constexpr int kFrameRoom = 130; // icon, minimise, maximise and close, and the padding between
const char* const kWidened = "kvTitleWidth";
} // namespace

namespace TitleFit {
int NeededWidth(const QString& title)
{
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kFrameRoom;
}

void Apply(QDialog* dialog)
{
    if (!dialog || dialog->windowTitle().isEmpty())
        return;
    const int needed = NeededWidth(dialog->windowTitle());
    // Keeps a repeated show from adding another spacer. After widening for 400, a title needing
    // 400 stops here, while one needing 450 goes on.
    if (dialog->property(kWidened).toInt() >= needed)
        return;
    QLayout* layout = dialog->layout();
    // Settles pending layout work first, so that the width measured below is current.
    if (layout)
        layout->activate();
    const int extra = needed - dialog->width();
    if (extra <= 0)
        return;
    dialog->setProperty(kWidened, needed);
    if (!layout) {
        dialog->setMinimumWidth(needed);
        dialog->resize(needed, dialog->height());
        return;
    }
    const QMargins outer = layout->contentsMargins() + dialog->contentsMargins();
    // The layout's content excludes the margins: 400 needed with 11 on each side leaves 378.
    const int inner = std::max(0, needed - outer.left() - outer.right());
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        // A vertical box gets a minimum width across its direction. A horizontal one adds up its
        // items, so it needs only the shortfall: 100 for a dialog 300 wide that needs 400.
        if (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)
            box->addStrut(inner);
        else
            box->insertSpacing(std::max(0, box->count() - 1), extra); // before the button column
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // A zero-height item in a new last row, spanning the columns, forces the width without
        // moving existing cells. The layout owns it.
        grid->addItem(new QSpacerItem(inner, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      std::max(1, grid->columnCount()));
    } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        form->addItem(new QSpacerItem(inner, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    } else {
        dialog->setMinimumWidth(needed);
    }
    layout->invalidate();
    layout->activate();
    // A layout that does not fix the dialog's size may leave it narrower, so it is resized here.
    if (dialog->width() < needed)
        dialog->resize(needed, dialog->height());
}

bool Filter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType())
        if (auto* dialog = qobject_cast<QDialog*>(watched))
            Apply(dialog);
    // The event is passed on, so the dialog still handles its own show.
    return QObject::eventFilter(watched, event);
}

void Install()
{
    static Filter* installed = nullptr;
    // Without an application nothing is recorded, so a later call can still install the filter.
    if (installed || !qApp)
        return;
    installed = new Filter(qApp);
    qApp->installEventFilter(installed);
}
} // namespace TitleFit
