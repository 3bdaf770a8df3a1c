#pragma once

#include <QObject>
#include <QPointer>

#include "shell/ui/CHelpWindow.h"

#include <functional>

class QWidget;

// Help > Help Topics, the toolbar's Help button and F1 (also Shift+F1) in any
// window or dialog of the program: each opens the manual, F1 at the section
// that explains the window or dialog that has the focus.
class CHelpCommands : public QObject
{
    Q_OBJECT

public:
    // frame: the main window; activeChild: its active document window, if any.
    CHelpCommands(QWidget& frame, std::function<QWidget*()> activeChild);
    ~CHelpCommands() override;

    void ShowTopics();
    // The section for the active modal dialog, else the active window.
    void ShowContextHelp();
    // The section that F1 would open now (empty: the top of the manual).
    QString ContextSection() const;

    // The window the last command showed (a test looks at it).
    CHelpWindow* LastWindow() const { return last; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CHelpWindow* Open(const QString& section);

    QWidget& frame_;
    std::function<QWidget*()> activeChild_;
    QPointer<CHelpWindow> shared;
    QPointer<CHelpWindow> last;
};
