#pragma once

#include <QObject>
#include <QString>

class QDialog;

// Dialogs laid out to their controls can be narrower than their own title:
// a window manager then cuts it ("16: PR... STERS"). Widening them to the
// title's width keeps the caption readable, since many of them name the
// function or the value they write.
namespace TitleFit {
// The window width a title needs in a window manager's title bar: the text
// in the bold interface font, plus room for the icon and three buttons.
int NeededWidth(const QString& title);
// Widens dialog (through its layout, so that a fixed-size layout keeps the
// new width) until its title fits; nothing when it already does.
void Apply(QDialog* dialog);

// Applies it to every dialog as it is shown.
class Filter : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
// Installs the filter on the application (once).
void Install();
} // namespace TitleFit
