// A QApplication for widget tests, offscreen, with a private config folder so
// no test reads or writes the real profile. Include once per test executable.
#pragma once

#include "link/LoopbackResolver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <functional>

namespace kvui {
class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // KV_ON_X=1 keeps the display, for a look at a case under a window manager.
        if (qEnvironmentVariableIntValue("KV_ON_X") == 0)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        config = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", config->path().toLocal8Bit());
        static int argc = 1;
        static char name[] = "kestrov64-test";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete app;
        delete config;
    }
    static inline QTemporaryDir* config = nullptr;
    QApplication* app = nullptr;
};

inline ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until done() holds or the time is over.
inline bool WaitUntil(const std::function<bool()>& done, int ms = 8000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(10);
    }
    return true;
}

// Lets every posted event and pending paint run.
inline void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents();
    }
}
} // namespace kvui
