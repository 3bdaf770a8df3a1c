#pragma once

#include <QWidget>

class QPushButton;
class QTextBrowser;
class QUrl;

// The user manual in a window of its own: Help > Help Topics shows it from
// the top, F1 at the section of the window or dialog that has the focus.
class CHelpWindow : public QWidget
{
    Q_OBJECT

public:
    explicit CHelpWindow(QWidget* parent = nullptr);

    // The manual installed with the program, or the one in the sources for a
    // build tree; empty when there is none.
    static QString ManualPath();

    // Scrolls to the section with this anchor (empty: the top); false when
    // the manual has no such section, which leaves the view at the top.
    bool ShowSection(const QString& anchor);
    QString CurrentSection() const { return current; }
    QTextBrowser* Browser() const { return browser; }

private:
    void Follow(const QUrl& url);
    // Shows a section and remembers the one shown before for "&Back".
    void Go(const QString& anchor);

    QTextBrowser* browser = nullptr;
    QPushButton* back = nullptr;
    QString current;
    QStringList history;
};
