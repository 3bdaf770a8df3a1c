// A window just shown waits a moment for its first reply, so that its first
// paint already shows values instead of an empty grid; a device slower than
// that wait is painted without and shows its values when they come. Against
// kvsim over TCP.
#include "writes/test_ui_writes_support.h"

#include "peers/PeerFixture.h"
#include "scan/ValueFormat.h"
#include "scan/ui/CKestrov64View.h"

#include <QAbstractScrollArea>
#include <QEvent>

namespace {
using kvpeers::Kvsim;

// Whether the document had its reply when its view was first painted.
class FirstPaintWatch : public QObject
{
public:
    FirstPaintWatch(CChildFrame* f) : doc(f->Document())
    {
        viewport = f->ScanView()->viewport();
        viewport->installEventFilter(this);
    }
    bool painted = false;
    bool hadValues = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == viewport && event->type() == QEvent::Paint && !painted) {
            painted = true;
            hadValues = doc->Poll().ResponseCount() > 0 && doc->Poll().Request().result == 0;
        }
        return false;
    }

private:
    CKestrov64Doc* doc;
    QWidget* viewport = nullptr;
};

struct FirstReplyWait
{
    explicit FirstReplyWait(int64_t ns) { CKestrov64View::SetFirstReplyWaitNs(ns); }
    ~FirstReplyWait() { CKestrov64View::SetFirstReplyWaitNs(2'000'000); }
};

TEST(FirstPaint, AWindowOnAQuickDeviceFirstPaintsWithItsValuesAndASlowOneIsNotWaitedFor)
{
    Kvsim sim({"--tcp", "0", "--control", "0"});
    ASSERT_TRUE(sim.ok()) << sim.log();
    kvwrites::MessageLog log;
    CMainFrame frame;
    frame.show();
    ASSERT_NE(kvwrites::Open(frame, kvwrites::Tcp("sim", sim.port())), nullptr);
    {
        // However slow this machine is today, the reply comes within the wait.
        FirstReplyWait generous(10'000'000'000);
        CChildFrame* f = kvwrites::Window(frame, 3, 1, 10, DisplayFormat::Unsigned);
        FirstPaintWatch watch(f);
        ASSERT_TRUE(kvui::WaitUntil([&] { return watch.painted; }, 8000));
        EXPECT_TRUE(watch.hadValues);
        f->close();
    }
    {
        // A device slower than the wait: painted at once, without values, and
        // the values come as they would have anyway.
        ASSERT_EQ(sim.control("fault delay 500 every=1").rfind("ok", 0), 0u) << sim.log();
        FirstReplyWait brief(1'000'000);
        CChildFrame* f = kvwrites::Window(frame, 3, 1, 10, DisplayFormat::Unsigned);
        FirstPaintWatch watch(f);
        ASSERT_TRUE(kvui::WaitUntil([&] { return watch.painted; }, 8000));
        EXPECT_FALSE(watch.hadValues);
        EXPECT_TRUE(kvui::WaitUntil([&] { return kvwrites::Polled(f); }, 8000));
    }
    EXPECT_TRUE(log.messages.empty());
}

} // namespace
