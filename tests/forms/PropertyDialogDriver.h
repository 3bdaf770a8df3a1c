#pragma once

// Drives modal dialogs offscreen: a dialog opened with exec() is found by its
// object name once it shows, and a test's action fills and closes it.

#include "common/ui/ControlId.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs action on the modal dialog named name (ControlName of its resource)
// as soon as it is shown. A dialog the action leaves open is cancelled after
// a while, so that a failing test ends instead of waiting for a person.
inline void OnModal(const QString& name, std::function<void(QDialog*)> action)
{
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, clock, name, action] {
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (clock->elapsed() > 10000) {
            ADD_FAILURE() << "dialog " << name.toStdString() << " never came";
            if (dialog)
                dialog->reject();
        }
        if (!dialog || !dialog->isVisible() || dialog->objectName() != name) {
            if (clock->elapsed() <= 10000)
                return;
        } else {
            action(dialog);
            if (dialog && dialog->isVisible() && dialog->objectName() == name)
                QTimer::singleShot(3000, dialog, [dialog] {
                    if (dialog && dialog->isVisible()) {
                        ADD_FAILURE() << "dialog left open";
                        dialog->reject();
                    }
                });
        }
        timer->stop();
        timer->deleteLater();
        delete clock;
    });
    timer->start();
}

template <typename T = QWidget>
T* Control(QDialog* dialog, int id)
{
    T* control = dialog->findChild<T*>(ControlName(id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

inline void Type(QDialog* dialog, int id, const QString& text)
{
    if (auto* edit = Control<QLineEdit>(dialog, id))
        edit->setText(text);
}

inline void Click(QDialog* dialog, int id)
{
    if (auto* button = Control<QAbstractButton>(dialog, id))
        button->click();
}

// Types into an editor's rows as a person does, one row after another: a
// row is taken when the focus leaves it, so the window must be the active
// one (a busy machine may not have made it so yet).
inline void TypeRows(QDialog* editor, int firstRow, const QStringList& texts)
{
    editor->activateWindow();
    QApplication::setActiveWindow(editor);
    EXPECT_TRUE(QTest::qWaitForWindowActive(editor));
    for (int row = 0; row < texts.size(); ++row) {
        auto* edit = Control<QLineEdit>(editor, firstRow + row);
        edit->setFocus();
        edit->setText(texts[row]);
    }
}

inline void OnModal(int idd, std::function<void(QDialog*)> action)
{
    OnModal(ControlName(idd), std::move(action));
}

} // namespace
