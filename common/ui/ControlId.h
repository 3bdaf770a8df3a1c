#pragma once

#include <QObject>
#include <QString>

// Dialog controls keep the numeric ids of the original resources. The id is the
// object name "id<number>", so tests, screenshots and the main frame can find a
// control with findChild<T*>(ControlName(id)).
inline QString ControlName(int id)
{
    return QStringLiteral("id%1").arg(id);
}

template <typename Widget>
Widget* WithId(Widget* widget, int id)
{
    widget->setObjectName(ControlName(id));
    return widget;
}
