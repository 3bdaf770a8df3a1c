#include "shell/ui/CHelpCommands.h"

#include "shell/ManualIndex.h"
#include "shell/ui/CHelpWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {
// Class names from the widget's own class up through its bases, then its
// parents' likewise.
QStringList ClassChain(const QWidget* widget)
{
    QStringList names;
    for (const QWidget* w = widget; w; w = w->parentWidget())
        for (const QMetaObject* mo = w->metaObject(); mo; mo = mo->superClass())
            names << QString::fromLatin1(mo->className());
    return names;
}
} // namespace

CHelpCommands::CHelpCommands(QWidget& frame, std::function<QWidget*()> activeChild)
    : QObject(&frame), frame_(frame), activeChild_(std::move(activeChild))
{
    qApp->installEventFilter(this);
}

CHelpCommands::~CHelpCommands()
{
    qApp->removeEventFilter(this);
}

void CHelpCommands::ShowTopics()
{
    Open({});
}

void CHelpCommands::ShowContextHelp()
{
    Open(ContextSection());
}

QString CHelpCommands::ContextSection() const
{
    QWidget* window = QApplication::activeModalWidget();
    if (!window)
        window = QApplication::activeWindow();
    if (!window)
        window = &frame_;
    // The focus inside the window says most (the view of a scan window, a
    // form), then the window itself, then the frame's active document window.
    QWidget* focus = QApplication::focusWidget();
    QString section;
    if (focus && focus->window() == window)
        section = ManualIndex::SectionFor(ClassChain(focus));
    if (section.isEmpty())
        section = ManualIndex::SectionFor(ClassChain(window));
    if (section.isEmpty() && window == &frame_ && activeChild_)
        if (QWidget* child = activeChild_())
            section = ManualIndex::SectionFor(ClassChain(child->focusWidget() ? child->focusWidget() : child));
    return section;
}

CHelpWindow* CHelpCommands::Open(const QString& section)
{
    // A modal dialog blocks every other window but its own: its help is a
    // window of its own, which goes with it.
    CHelpWindow* window = nullptr;
    if (QWidget* modal = QApplication::activeModalWidget()) {
        window = new CHelpWindow(modal);
    } else {
        if (!shared)
            shared = new CHelpWindow(&frame_);
        window = shared;
    }
    window->show();
    window->raise();
    window->activateWindow();
    window->ShowSection(section);
    last = window;
    return window;
}

bool CHelpCommands::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1 &&
        watched->isWidgetType()) {
        // In the manual itself F1 has nothing more to say.
        if (!qobject_cast<CHelpWindow*>(static_cast<QWidget*>(watched)->window()))
            ShowContextHelp();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
