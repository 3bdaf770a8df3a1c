#pragma once

// Shared by the widget tests: one QApplication on the offscreen platform and
// a sink that collects the message boxes instead of showing them.

#include "common/ui/DataExchange.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its caches until the process ends; not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

inline QApplication& UiApp()
{
    static int argc = 1;
    static char name[] = "kestrov64-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Collects every message box text while alive.
class MessageLog
{
public:
    MessageLog()
    {
        previous = DataExchange::SetMessageSink(
            [this](QWidget*, const QString& caption, const QString& text) { entries << caption + u'|' + text; });
    }
    ~MessageLog() { DataExchange::SetMessageSink(previous); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    QStringList entries;

private:
    DataExchange::MessageSink previous;
};

template <typename T>
T* Control(QWidget& dialog, int id)
{
    return dialog.findChild<T*>(QStringLiteral("id%1").arg(id));
}

// Clicks a check or radio button on its indicator: the button may be wider
// than its text and only the indicator and text take clicks.
inline void ClickIndicator(QWidget* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

inline void SetText(QWidget& dialog, int id, const QString& text)
{
    auto* edit = Control<QLineEdit>(dialog, id);
    edit->clear();
    QTest::keyClicks(edit, text);
}
