// The form view: incremental painting (an unchanged reply draws no item),
// Lock and UnLock with their dialogs and the stored verifier, hot texts held
// down while locked, the poll timer following the scan rate, printing, and
// File > Custom Form > Create in the main frame.
#include "shell/test_ui_env.h"

#include "forms/FormPaintSupport.h"

#include "common/Archive.h"
#include "common/StoredFileBytes.h"
#include "common/ui/DataExchange.h"
#include "forms/CFormItems.h"
#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_BmpItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_RegisterBitItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/DemoForm.h"
#include "forms/ItemFactory.h"
#include "forms/ItemType.h"
#include "forms/ui/CCustomView.h"
#include "forms/ui/CPasswordDlg.h"
#include "scan/CAppCore.h"
#include "scan/RequestKind.h"
#include "scan/CKestrov64Doc.h"
#include "scan/DocumentFile.h"
#include "scan/PasswordVerifier.h"
#include "shell/ui/CChildFrame.h"
#include "shell/ui/CMainFrame.h"

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTimer>

#include <deque>
#include <memory>
#include <set>

namespace {

class CustomViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFormItems::Install();
        core.formMode = 1;
        doc = std::make_unique<CKestrov64Doc>(core);
        doc->Poll().SetScanRate(100000); // the timer must not tick during a test
        previousSink =
            DataExchange::SetMessageSink([this](QWidget*, const QString&, const QString& text) { messages << text; });
        previousPrompt = CPasswordDlg::SetPrompt([this](QWidget*, const QString& title) {
            titles << title;
            if (entries.empty())
                return std::optional<QByteArray>();
            std::optional<QByteArray> next = entries.front();
            entries.pop_front();
            return next;
        });
    }
    void TearDown() override
    {
        view.reset();
        doc.reset();
        DataExchange::SetMessageSink(previousSink);
        CPasswordDlg::SetPrompt(previousPrompt);
    }
    void Show()
    {
        view = std::make_unique<CCustomView>(*doc);
        view->resize(400, 300);
        view->show();
        kvui::Settle();
    }
    CFormItems& Items() { return *CFormItems::Of(*doc); }
    template <typename T>
    T& Add(int32_t type, ItemRect rect)
    {
        auto item = ItemFactory::Create(type, LogFont::DisplayDefault());
        item->rect = rect;
        T& typed = dynamic_cast<T&>(*item);
        Items().items.push_back(std::move(item));
        return typed;
    }
    // A reply of kind 6 for request, with word 0 set, routed as the document does.
    void Reply(const CModbusMsg& request, uint16_t word0, int result = 0)
    {
        auto reply = std::make_unique<CModbusMsg>();
        reply->CopyFrom(request);
        reply->ownerId = doc->ownerId;
        reply->kind = RequestKind::FormItem;
        reply->result = result;
        reply->data[0] = word0;
        doc->HandleReply(std::move(reply));
        kvui::Settle();
    }

    // Members are destroyed in reverse order, so the core outlives the document, and the document
    // the view.
    CAppCore core;
    std::unique_ptr<CKestrov64Doc> doc;
    std::unique_ptr<CCustomView> view;
    QStringList messages, titles;
    // No value stands for Cancel, while an empty byte array stands for OK with nothing typed.
    std::deque<std::optional<QByteArray>> entries;
    DataExchange::MessageSink previousSink;
    CPasswordDlg::Prompt previousPrompt;
};

} // namespace

TEST_F(CustomViewTest, AnUnchangedReplyRepaintsNoItem)
{
    std::vector<CModbusMsg*> requests;
    requests.push_back(&Add<CMMI_RegisterItem>(3, {10, 10, 60, 30}).request);
    requests.push_back(&Add<CMMI_DiscreteItem>(2, {10, 40, 60, 60}).request);
    requests.push_back(&Add<CMMI_BarItem>(6, {100, 10, 130, 100}).request);
    requests.push_back(&Add<CMMI_DialItem>(8, {150, 10, 250, 110}).request);
    requests.push_back(&Add<CMMI_TextEnumItem>(10, {10, 120, 90, 140}).request);
    for (size_t i = 0; i < requests.size(); ++i) {
        requests[i]->node = 1;
        requests[i]->function = 3;
        // Gives the addresses 1, 11, 21, 31 and 41, so no two items ask for the same thing.
        requests[i]->address = uint16_t(10 * i + 1);
        requests[i]->quantity = 1;
        requests[i]->ownerId = doc->ownerId;
        requests[i]->kind = RequestKind::FormItem;
    }
    Show();
    // The starting point for the table below: each item has shown the value 5 with result 0.
    for (CModbusMsg* r : requests)
        Reply(*r, 5);
    struct Case
    {
        const char* name;
        size_t item;
        uint16_t word0;
        int result;
        int drawn;
    };
    // The rows build on each other. The register goes from 5 to 6 and is drawn once, then gets 6
    // again and is not. The discrete item is drawn when result 258 first arrives, but not when it
    // is repeated with the same word.
    const Case cases[] = {
        {"register unchanged", 0, 5, 0, 0}, {"register changed", 0, 6, 0, 1},  {"register same again", 0, 6, 0, 0},
        {"discrete unchanged", 1, 5, 0, 0}, {"discrete failed", 1, 5, 258, 1}, {"discrete still failing", 1, 5, 258, 0},
        {"bar unchanged", 2, 5, 0, 0},      {"dial unchanged", 3, 5, 0, 0},    {"dial changed", 3, 50, 0, 1},
        {"enum unchanged", 4, 5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->ResetDrawCounters();
        Reply(*requests[c.item], c.word0, c.result);
        EXPECT_EQ(view->ItemsDrawn(), c.drawn);
        // No item drawn could still mean an empty paint, so this asks for no paint at all.
        if (c.drawn == 0) {
            EXPECT_EQ(view->Paints(), 0);
        }
    }
    // Erasing draws every item again.
    view->ResetDrawCounters();
    view->RepaintErased();
    kvui::Settle();
    EXPECT_EQ(view->ItemsDrawn(), 5);
}

// What the window system shows of the form: the top-level window's backing
// store, as the screen gets it.
QImage OnScreen(QWidget& top, const QRect& area)
{
    return top.screen()->grabWindow(top.winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
}

// The form as a full erase draws it.
QImage Erased(const CCustomView& view)
{
    QImage image(view.size(), QImage::Format_RGB32);
    QPainter painter(&image);
    view.RenderForm(painter);
    return image;
}

// A window that lay over the form goes: the uncovered part is erased and every
// item drawn again, with the values that came meanwhile; the closed window's
// pixels never stay. Data updates still draw only the items that changed,
// and a register bit shown by pictures loses its "?" with its first reply.
TEST_F(CustomViewTest, AnUncoveredFormIsDrawnAgainWhole)
{
    auto& box = Add<CMMI_RectItem>(ItemType::Rectangle, {20, 20, 220, 160});
    box.fillColor = ColorRef(0x00FF00);
    box.transparent = 0;
    auto& value = Add<CMMI_RegisterItem>(ItemType::Register, {40, 40, 120, 60});
    auto& bit = Add<CMMI_RegisterBitItem>(ItemType::RegisterBit, {150, 100, 158, 108});
    bit.useBitmaps = 1;
    bit.zeroText = "no-such-off.bmp";
    bit.oneText = "no-such-on.bmp";
    bit.LoadBitmaps();
    for (CModbusMsg* r : {&value.request, &bit.request}) {
        r->node = 1;
        r->function = 3;
        r->address = r == &value.request ? 1 : 2;
        r->quantity = 1;
        r->ownerId = doc->ownerId;
        r->kind = RequestKind::FormItem;
    }
    QWidget top;
    top.resize(300, 200);
    view = std::make_unique<CCustomView>(*doc, &top);
    // Gone before its parent, also when a check ends the test early.
    struct Release
    {
        std::unique_ptr<CCustomView>& v;
        ~Release() { v.reset(); }
    } release{view};
    view->setGeometry(0, 0, 300, 200);
    QWidget* cover = new QWidget(&top);
    cover->setAutoFillBackground(true);
    QPalette red = cover->palette();
    red.setColor(QPalette::Window, Qt::red);
    cover->setPalette(red);
    cover->setGeometry(30, 30, 200, 120);
    cover->raise();
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    kvui::Settle();
    const QRect whole(0, 0, 300, 200);
    ASSERT_GT(formpaint::Count(OnScreen(top, whole), Qt::red, 0, 0, 300, 200), 20000);

    Reply(value.request, 1234); // drawn under the cover
    Reply(bit.request, 0x0002); // its first reply: the placeholder, no "?"
    view->ResetDrawCounters();
    cover->hide();
    kvui::Settle();
    EXPECT_EQ(view->ItemsDrawn(), 3);
    const QImage shown = OnScreen(top, whole);
    EXPECT_EQ(formpaint::Count(shown, Qt::red, 0, 0, 300, 200), 0);
    EXPECT_EQ(shown, Erased(*view));

    // A data update draws the changed item alone, over the same picture.
    view->ResetDrawCounters();
    Reply(value.request, 4321);
    EXPECT_EQ(view->ItemsDrawn(), 1);
    EXPECT_EQ(OnScreen(top, whole), Erased(*view));
    // And a register bit in pictures: "?" until a reply, then nothing of it.
    Reply(bit.request, 0, 258);
    view->RepaintErased();
    kvui::Settle();
    view->ResetDrawCounters();
    Reply(bit.request, 0x0002);
    EXPECT_EQ(view->ItemsDrawn(), 1);
    EXPECT_EQ(OnScreen(top, whole), Erased(*view));
}

TEST_F(CustomViewTest, LockAndUnLockAskForThePasswordAndKeepOnlyAVerifier)
{
    Show();
    struct Case
    {
        const char* name;
        bool lock; // else UnLock
        std::vector<std::optional<QByteArray>> typed;
        int lockedAfter;
        QStringList asked;
        QStringList said;
    };
    const QString enter = QStringLiteral("Enter Password");
    const QString again = QStringLiteral("ReEnter Password for Verification");
    const std::optional<QByteArray> cancel;
    const Case cases[] = {
        {"lock cancelled", true, {cancel}, 0, {enter}, {}},
        {"lock, verification cancelled", true, {"pw", cancel}, 0, {enter, again}, {}},
        {"lock, entries differ", true, {"pw", "PW"}, 0, {enter, again}, {"Password Entry Verification Failed"}},
        {"lock", true, {"pw", "pw"}, 1, {enter, again}, {}},
        {"unlock cancelled", false, {cancel}, 1, {enter}, {}},
        {"unlock, wrong password", false, {"Pw"}, 1, {enter}, {"Incorrect Password!"}},
        {"unlock", false, {"pw"}, 0, {enter}, {}},
        {"lock without password", true, {""}, 1, {enter}, {}},
        {"unlock without password asks nothing", false, {}, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        titles.clear();
        messages.clear();
        entries.assign(c.typed.begin(), c.typed.end());
        if (c.lock)
            view->Lock();
        else
            view->UnLock();
        EXPECT_EQ(doc->Form().Locked(), c.lockedAfter);
        EXPECT_EQ(titles, c.asked);
        EXPECT_EQ(messages, c.said);
        // Only a verifier is kept (its base64 may hold any two letters, so
        // looking for the password's text in it would fail now and then).
        EXPECT_TRUE(doc->Form().LockPassword().isEmpty() || PasswordVerifier::IsVerifier(doc->Form().LockPassword()))
            << doc->Form().LockPassword().toStdString();
        EXPECT_NE(doc->Form().LockPassword(), QByteArray("pw"));
        if (std::string(c.name) == "lock") {
            EXPECT_TRUE(PasswordVerifier::IsVerifier(doc->Form().LockPassword()));
        }
    }
    EXPECT_TRUE(doc->Form().LockPassword().isEmpty());
}

// A form file of an older version keeps its password as text: it unlocks
// with it, a wrong one leaves it locked, and saving stores a verifier.
TEST_F(CustomViewTest, APlainPasswordFileUnlocksAndIsSavedBackWithAVerifier)
{
    kvtest::StoredBytes file;
    file.str("1.12").i32(1).str("Plain Old").i32(0).i32(0).i32(0).i32(0).i32(400).i32(300).i32(1000);
    file.font(-13, 400, {0, 0, 0, 0, 1, 2, 1, 0x31}, "Courier");
    file.i32(0).i32(0xC0C0C0).i32(0xFF).i32(0).i32(0).i32(2).i32(0);
    file.i32(0).str("").i32(0).str("").str("").i32(0).i32(0).u8(1).u8(3).u16(1).u16(1).u16(0);
    QBuffer in;
    in.setData(file.b);
    in.open(QIODevice::ReadOnly);
    QString error;
    ASSERT_TRUE(DocumentFile::Read(in, *doc, &error)) << error.toStdString();
    Show();
    ASSERT_EQ(doc->Form().Locked(), 1);
    entries = {QByteArray("plain old")};
    view->UnLock();
    EXPECT_EQ(doc->Form().Locked(), 1);
    EXPECT_EQ(messages, QStringList{"Incorrect Password!"});
    entries = {QByteArray("Plain Old")};
    view->UnLock();
    EXPECT_EQ(doc->Form().Locked(), 0);
    // Locked again with the same password after all, and saved.
    doc->Form().SetLocked(1);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        Archive ar(&out, Archive::Mode::Store);
        DocumentFile::Write(ar, *doc);
        ar.flush();
    }
    EXPECT_FALSE(out.data().contains("Plain Old"));
    CKestrov64Doc back(core);
    QBuffer again;
    again.setData(out.data());
    again.open(QIODevice::ReadOnly);
    ASSERT_TRUE(DocumentFile::Read(again, back, &error));
    EXPECT_TRUE(PasswordVerifier::IsVerifier(back.Form().LockPassword()));
    EXPECT_TRUE(PasswordVerifier::Matches(back.Form().LockPassword(), "Plain Old"));
}

// The real dialogs: hidden characters, their titles, OK and Cancel.
TEST_F(CustomViewTest, ThePasswordDialogHidesWhatIsTyped)
{
    CPasswordDlg::SetPrompt({});
    Show();
    // Answers each dialog as it comes up: a text to accept, or none to cancel.
    std::deque<std::optional<QString>> answers = {QStringLiteral("s3cret"), QStringLiteral("s3cret"), std::nullopt};
    QStringList seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CPasswordDlg*>(QApplication::activeModalWidget());
        if (!dlg || answers.empty())
            return;
        seen << dlg->windowTitle();
        EXPECT_EQ(dlg->Edit()->echoMode(), QLineEdit::Password);
        const std::optional<QString> text = answers.front();
        answers.pop_front();
        if (text) {
            dlg->Edit()->setText(*text);
            dlg->accept();
        } else {
            dlg->reject();
        }
    });
    answer.start(10);
    view->Lock();
    EXPECT_EQ(seen, (QStringList{"Enter Password", "ReEnter Password for Verification"}));
    EXPECT_EQ(doc->Form().Locked(), 1);
    view->UnLock(); // cancelled
    EXPECT_EQ(doc->Form().Locked(), 1);
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(CustomViewTest, ALockedFormHoldsAHotTextDownUntilRelease)
{
    auto& hot = Add<CMMI_HotTxtItem>(12, {20, 20, 120, 50});
    auto& value = Add<CMMI_RegisterItem>(3, {20, 80, 120, 100});
    Show();
    const auto press = [&](QEvent::Type type, QPoint at) {
        QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &e);
    };
    // Unlocked, a press on a hot text grabs it for moving, not holding down.
    press(QEvent::MouseButtonPress, {30, 30});
    EXPECT_EQ(view->MouseMode(), 2);
    press(QEvent::MouseButtonRelease, {30, 30});
    EXPECT_EQ(view->MouseMode(), 0);
    EXPECT_EQ(hot.selected, 0);
    EXPECT_TRUE(doc->IsModified()); // an edit-mode release marks it
    doc->Form().SetLocked(1);
    doc->SetModified(false);
    press(QEvent::MouseButtonPress, {30, 30});
    EXPECT_EQ(view->MouseMode(), 3);
    EXPECT_EQ(hot.selected, 1);
    // The write goes nowhere (no connection): refused and freed.
    press(QEvent::MouseButtonRelease, {30, 30});
    EXPECT_EQ(view->MouseMode(), 0);
    EXPECT_EQ(hot.selected, 0);
    // Operating a locked form is not a change to save.
    EXPECT_FALSE(doc->IsModified());
    // Other items are ignored while locked.
    press(QEvent::MouseButtonPress, {30, 90});
    EXPECT_EQ(view->MouseMode(), 0);
    EXPECT_EQ(value.selected, 0);
}

TEST_F(CustomViewTest, ThePollTimerFollowsTheScanRate)
{
    Show();
    EXPECT_TRUE(view->TimerRunning());
    EXPECT_EQ(view->TimerPeriod(), 100000);
    doc->Poll().SetScanRate(250);
    emit doc->updateViews(CKestrov64Doc::HintScanRate);
    EXPECT_EQ(view->TimerPeriod(), 250);
    doc->Poll().SetScanRate(0); // a stored rate of 0 does not spin
    emit doc->updateViews(CKestrov64Doc::HintScanRate);
    EXPECT_EQ(view->TimerPeriod(), 1);
}

TEST_F(CustomViewTest, PrintsTheFormScaledOnItsBackground)
{
    doc->Display().SetBackground(ColorRef(0x00FF8040));
    Show();
    EXPECT_EQ(view->PrintScale(1600), 4);
    EXPECT_EQ(view->PrintScale(300), 1);
    QImage page(1600, 1400, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter p(&page);
        view->PrintForm(p, 4);
    }
    EXPECT_EQ(page.pixelColor(0, 0), QColor(0x40, 0x80, 0xFF));
    EXPECT_EQ(page.pixelColor(1599, 1199), QColor(0x40, 0x80, 0xFF));
    EXPECT_EQ(page.pixelColor(1599, 1200), QColor(Qt::white)); // 300 x 4 high
}

TEST_F(CustomViewTest, CustomFormCreateOpensAFormWindowThatLocks)
{
    CMainFrame frame;
    frame.show();
    kvui::Settle();
    frame.Action(CMainFrame::ID_FORM_CREATE)->trigger();
    ASSERT_EQ(frame.Frames().size(), 1);
    CChildFrame* f = frame.Frames()[0];
    EXPECT_EQ(f->Document()->isForm, 1);
    ASSERT_NE(f->FormView(), nullptr);
    ASSERT_NE(CFormItems::Of(*f->Document()), nullptr);
    frame.OnIdle();
    EXPECT_TRUE(frame.Action(CMainFrame::ID_FILE_LOCK)->isEnabled());
    EXPECT_FALSE(frame.Action(CMainFrame::ID_FILE_UNLOCK)->isEnabled());
    entries = {QByteArray()};
    frame.Action(CMainFrame::ID_FILE_LOCK)->trigger();
    EXPECT_EQ(f->Document()->Form().Locked(), 1);
    frame.OnIdle();
    EXPECT_FALSE(frame.Action(CMainFrame::ID_FILE_LOCK)->isEnabled());
    EXPECT_TRUE(frame.Action(CMainFrame::ID_FILE_UNLOCK)->isEnabled());
    frame.Action(CMainFrame::ID_FILE_UNLOCK)->trigger();
    EXPECT_EQ(f->Document()->Form().Locked(), 0);
    f->SetModified(false);
}

// A form window smaller than its items reach scrolls to them; what the
// scroll uncovers is drawn whole.
TEST_F(CustomViewTest, AFormWindowScrollsToItemsOutsideIt)
{
    CMainFrame frame;
    frame.resize(700, 500);
    frame.show();
    kvui::Settle();
    frame.Action(CMainFrame::ID_FORM_CREATE)->trigger();
    ASSERT_EQ(frame.Frames().size(), 1);
    CChildFrame* f = frame.Frames()[0];
    CCustomView* view = f->FormView();
    ASSERT_NE(view, nullptr);
    auto item = ItemFactory::Create(ItemType::Rectangle, LogFont::DisplayDefault());
    item->rect = {600, 500, 900, 760};
    CFormItems::Of(*f->Document())->items.push_back(std::move(item));
    emit f->Document()->updateViews(CKestrov64Doc::HintDefinition);
    f->resize(400, 300);
    kvui::Settle();
    auto* scroll = f->findChild<QScrollArea*>(QStringLiteral("formScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    EXPECT_GE(view->width(), 900);
    EXPECT_GE(view->height(), 760);
    view->ResetDrawCounters();
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
    kvui::Settle();
    EXPECT_GE(view->ItemsDrawn(), 1); // drawn again where it came into sight
    EXPECT_TRUE(QRect(view->mapTo(scroll->viewport(), QPoint(900, 760)), QSize(1, 1))
                    .intersects(scroll->viewport()->rect().adjusted(0, 0, 1, 1)));
    // A far-away item of a hostile file does not make a giant window.
    auto far = ItemFactory::Create(ItemType::Rectangle, LogFont::DisplayDefault());
    far->rect = {0, 0, 2000000000, 2000000000};
    CFormItems::Of(*f->Document())->items.push_back(std::move(far));
    emit f->Document()->updateViews(CKestrov64Doc::HintDefinition);
    kvui::Settle();
    EXPECT_LE(view->width(), 8000);
    f->SetModified(false);
}

// The demo's form holds every item kind, finds its pictures and survives a
// save and a load.
TEST_F(CustomViewTest, TheDemoFormHoldsEveryKindWithItsPictures)
{
    DemoForm::Fill(*doc, "demo", QStringLiteral(KV_SOURCE_DIR "/res"));
    std::set<int32_t> kinds;
    for (const auto& item : Items().items) {
        kinds.insert(item->type);
        if (auto* bmp = dynamic_cast<CMMI_BmpItem*>(item.get())) {
            EXPECT_FALSE(bmp->bitmap.isNull()) << bmp->fileName.toStdString();
        }
        if (auto* dial = dynamic_cast<CMMI_DialItem*>(item.get())) {
            EXPECT_FALSE(dial->faceBitmap.isNull());
            EXPECT_EQ(dial->request.connectionName, "demo");
        }
    }
    EXPECT_EQ(kinds.size(), 12u);
    EXPECT_EQ(doc->Poll().ScanRate(), 250);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        Archive ar(&out, Archive::Mode::Store);
        DocumentFile::Write(ar, *doc);
        ar.flush();
    }
    CKestrov64Doc back(core);
    QBuffer in;
    in.setData(out.data());
    in.open(QIODevice::ReadOnly);
    ASSERT_TRUE(DocumentFile::Read(in, back, nullptr));
    EXPECT_EQ(CFormItems::Of(back)->Count(), Items().Count());
    Show();
    view->resize(560, 410);
    kvui::Settle();
    QImage shot(view->size(), QImage::Format_RGB32);
    {
        QPainter painter(&shot);
        view->RenderForm(painter);
    }
    if (const QByteArray dir = qgetenv("KV_SCREENSHOTS"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/demo_form.png"));
    EXPECT_EQ(shot.pixelColor(550, 400), doc->Display().Background().ToQColor());
}
