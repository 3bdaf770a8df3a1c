// Building a form with the mouse: the rubber band and its threshold, the
// insertion list, dragging with the pointer held inside the window, picking
// an item by its hit test, right-click editing and deleting, "Draw First",
// locked mode refusing edits but keeping writes, and the two write dialogs.
// Pictures of the dialogs and of the form being edited go to KV_SCREENSHOTS.
#include "shell/test_ui_env.h"

#include "common/ui/DataExchange.h"
#include "forms/CFormItems.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RectItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/CMMI_TxtItem.h"
#include "forms/ItemFactory.h"
#include "forms/ItemType.h"
#include "forms/WriteAsk.h"
#include "forms/ui/CCustomView.h"
#include "forms/ui/CInsertItemDlg.h"
#include "forms/ui/CWriteVarDlg.h"
#include "scan/CAppCore.h"
#include "scan/CKestrov64Doc.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

void Save(const QImage& image, const char* name)
{
    if (const QByteArray dir = qgetenv("KV_SCREENSHOTS"); !dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + QLatin1String(name));
}

void Save(QWidget* w, const char* name)
{
    Save(w->grab().toImage(), name);
}

QImage Picture(const CCustomView& view)
{
    QImage shot(view.size(), QImage::Format_RGB32);
    QPainter painter(&shot);
    view.RenderForm(painter);
    return shot;
}

// Hands the next modal dialog to drive once it is up.
void WhenModal(std::function<void(QDialog*)> drive)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, drive] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || !d->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        drive(d);
        if (d->isVisible()) // a driver that failed must not leave the test hanging
            QTimer::singleShot(1000, d, &QDialog::reject);
    });
    timer->start();
}

class FormEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CFormItems::Install();
        core.formMode = 1;
        doc = std::make_unique<CKestrov64Doc>(core);
        doc->Poll().SetScanRate(100000); // no poll tick during a test
        previousSink =
            DataExchange::SetMessageSink([this](QWidget*, const QString&, const QString& text) { messages << text; });
        view = std::make_unique<CCustomView>(*doc);
        view->resize(400, 300);
        view->SetInsertChooser([this](QWidget*) {
            ++listsShown;
            return chosenType;
        });
        view->SetPropertiesEditor([this](QWidget*, CMMI_Item& item, const ItemPropertiesContext& context) {
            edited.push_back(&item);
            editedRects.push_back(item.rect);
            contexts.push_back(context);
            return outcome;
        });
        view->SetDeleteQuestion([this](QWidget*) {
            ++questions;
            return answerYes;
        });
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        kvui::Settle();
    }
    void TearDown() override
    {
        view.reset();
        doc.reset();
        DataExchange::SetMessageSink(previousSink);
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
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        const bool down = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
        const Qt::MouseButtons held = type == QEvent::MouseMove ? Qt::MouseButtons(button) : Qt::MouseButtons();
        QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, down ? Qt::MouseButtons(button) : held,
                      Qt::NoModifier);
        QApplication::sendEvent(view.get(), &e);
    }
    void Press(QPoint at, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonPress, at, b); }
    void Move(QPoint at) { Mouse(QEvent::MouseMove, at); }
    void Release(QPoint at, Qt::MouseButton b = Qt::LeftButton) { Mouse(QEvent::MouseButtonRelease, at, b); }
    void Band(QPoint from, QPoint to)
    {
        Press(from);
        Move(to);
        Release(to);
    }

    CAppCore core;
    std::unique_ptr<CKestrov64Doc> doc;
    std::unique_ptr<CCustomView> view;
    QStringList messages;
    DataExchange::MessageSink previousSink;
    std::optional<int> chosenType;
    int listsShown = 0;
    PropertiesOutcome outcome{PropertiesResult::Update, false};
    std::vector<CMMI_Item*> edited;
    std::vector<ItemRect> editedRects;
    std::vector<ItemPropertiesContext> contexts;
    int questions = 0;
    bool answerYes = false;
};

} // namespace

TEST_F(FormEditTest, ABandWiderOrHigherThanNinePixelsOpensTheInsertionList)
{
    struct Case
    {
        const char* name;
        QPoint from, to;
        bool opens;
    };
    const Case cases[] = {
        {"10 x 1", {10, 10}, {20, 11}, true},
        {"9 x 9", {10, 10}, {19, 19}, false},
        {"1 x 10", {30, 30}, {31, 40}, true},
        {"drawn leftwards 10 x 0", {50, 50}, {40, 50}, true},
        {"drawn upwards 9 x 9", {50, 50}, {41, 41}, false},
        {"a click", {60, 60}, {60, 60}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        listsShown = 0;
        Press(c.from);
        EXPECT_EQ(view->MouseMode(), 1);
        Move(c.to);
        EXPECT_EQ(view->RubberBand(), (ItemRect{c.from.x(), c.from.y(), c.to.x(), c.to.y()}));
        Release(c.to);
        EXPECT_EQ(view->MouseMode(), 0);
        EXPECT_EQ(listsShown, c.opens ? 1 : 0);
        EXPECT_TRUE(Items().items.empty()); // the list was cancelled
    }
    // The band stops at the window's edges.
    Press({100, 100});
    Move({-50, 900});
    EXPECT_EQ(view->RubberBand(), (ItemRect{100, 100, 0, 300}));
    Release({-50, 900});
}

TEST_F(FormEditTest, AChosenKindIsInsertedInTheNormalisedBandAfterItsDialog)
{
    for (int code = ItemType::kFirst; code <= ItemType::kLast; ++code) {
        SCOPED_TRACE(code);
        chosenType = code;
        edited.clear();
        const int top = 20 * code;
        Band({300, top + 15}, {210, top}); // drawn up and to the left, clear of the items before
        ASSERT_EQ(edited.size(), 1u);
        EXPECT_EQ(editedRects.back(), (ItemRect{210, top, 300, top + 15}));
        EXPECT_EQ(edited[0]->type, code);
        ASSERT_EQ(Items().items.back().get(), edited[0]); // on top
        EXPECT_EQ(Items().items.back()->type, code);
        EXPECT_EQ(view->InsertType(), code);
    }
    EXPECT_EQ(Items().items.size(), 12u);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(questions, 0);

    // "&Delete" on a new item's dialog takes it away without a question.
    outcome = {PropertiesResult::Delete, false};
    chosenType = ItemType::Register;
    Band({10, 10}, {60, 40});
    EXPECT_EQ(Items().items.size(), 12u);
    EXPECT_EQ(questions, 0);

    // "Draw First" puts a new shape at the bottom of the stack.
    outcome = {PropertiesResult::Update, true};
    chosenType = ItemType::Rectangle;
    Band({10, 10}, {60, 40});
    ASSERT_EQ(Items().items.size(), 13u);
    EXPECT_EQ(Items().items.front()->type, ItemType::Rectangle);
    EXPECT_EQ(Items().items.front()->rect, (ItemRect{10, 10, 60, 40}));
}

TEST_F(FormEditTest, ADragStopsFollowingAtTheEdgeAndKeepsTheGrabOffset)
{
    auto& text = Add<CMMI_TxtItem>(ItemType::Text, {100, 100, 150, 130});
    Press({110, 105}); // grabbed 10 right of its left edge, 5 below its top
    EXPECT_EQ(view->MouseMode(), 2);
    EXPECT_EQ(text.selected, 1);
    Move({130, 125});
    EXPECT_EQ(text.rect, (ItemRect{120, 120, 170, 150}));
    Move({600, -40}); // the pointer is held at (400, 0)
    EXPECT_EQ(text.rect, (ItemRect{390, -5, 440, 25}));
    Move({900, -300}); // beyond the edge nothing follows any more
    EXPECT_EQ(text.rect, (ItemRect{390, -5, 440, 25}));
    Move({300, 100}); // and back inside it follows again from the edge
    EXPECT_EQ(text.rect, (ItemRect{290, 95, 340, 125}));
    Release({300, 100});
    EXPECT_EQ(text.selected, 0);
    EXPECT_EQ(view->MouseMode(), 0);
    EXPECT_EQ(listsShown, 0);

    // An item that a file left marked as held does not take the drag of
    // another one.
    auto& other = Add<CMMI_TxtItem>(ItemType::Text, {10, 200, 60, 220});
    text.selected = 1;
    Press({20, 210});
    Move({30, 215});
    Release({30, 215});
    EXPECT_EQ(other.rect, (ItemRect{20, 205, 70, 225}));
    EXPECT_EQ(text.rect, (ItemRect{290, 95, 340, 125}));
    EXPECT_EQ(text.selected, 0);
}

TEST_F(FormEditTest, AClickPicksTheItemByItsHitTest)
{
    auto& frame = Add<CMMI_RectItem>(ItemType::Rectangle, {50, 50, 250, 200});
    auto& value = Add<CMMI_RegisterItem>(ItemType::Register, {100, 100, 160, 120});
    Press({120, 110}); // the middle of the rectangle, on the value
    EXPECT_EQ(value.selected, 1);
    EXPECT_EQ(frame.selected, 0);
    Release({120, 110});
    Press({51, 150}); // the rectangle's edge
    EXPECT_EQ(frame.selected, 1);
    EXPECT_EQ(value.selected, 0);
    Release({51, 150});
    Press({150, 160}); // inside the rectangle, off its border and the value: a band
    EXPECT_EQ(view->MouseMode(), 1);
    Release({150, 160});
}

TEST_F(FormEditTest, ARightClickEditsMovesToTheBottomOrDeletes)
{
    auto& text = Add<CMMI_TxtItem>(ItemType::Text, {10, 10, 60, 30});
    auto& frame = Add<CMMI_RectItem>(ItemType::Rectangle, {100, 100, 200, 200});
    // Nothing under the pointer: nothing opens.
    Press({300, 250}, Qt::RightButton);
    EXPECT_TRUE(edited.empty());
    // "&Update": the item stays where it is in the stack.
    doc->SetModified(false);
    Press({20, 20}, Qt::RightButton);
    ASSERT_EQ(edited.size(), 1u);
    EXPECT_EQ(edited[0], &text);
    EXPECT_EQ(Items().items[0].get(), &text);
    EXPECT_TRUE(doc->IsModified());
    // "Draw First": to the bottom of the stack.
    outcome = {PropertiesResult::Update, true};
    Press({100, 150}, Qt::RightButton);
    EXPECT_EQ(edited.back(), &frame);
    ASSERT_EQ(Items().items.size(), 2u);
    EXPECT_EQ(Items().items[0].get(), &frame);
    EXPECT_EQ(Items().items[1].get(), &text);
    // "&Delete" asks; No keeps it, Yes removes it.
    outcome = {PropertiesResult::Delete, false};
    answerYes = false;
    Press({20, 20}, Qt::RightButton);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(Items().items.size(), 2u);
    answerYes = true;
    Press({20, 20}, Qt::RightButton);
    EXPECT_EQ(questions, 2);
    ASSERT_EQ(Items().items.size(), 1u);
    EXPECT_EQ(Items().items[0].get(), &frame);
}

TEST_F(FormEditTest, LockedRefusesEditsButADoubleClickStillOpensTheWriteDialog)
{
    auto& value = Add<CMMI_RegisterItem>(ItemType::Register, {20, 20, 80, 40});
    value.writeEnabled = 1;
    value.request.function = 3;
    value.request.result = 0;
    value.request.data[0] = 1234;
    doc->Form().SetLocked(1);
    chosenType = ItemType::Text;
    Press({30, 30}, Qt::RightButton);
    EXPECT_TRUE(edited.empty());
    Press({30, 30});
    EXPECT_EQ(view->MouseMode(), 0);
    Move({200, 200});
    Release({200, 200});
    EXPECT_EQ(value.rect, (ItemRect{20, 20, 80, 40}));
    Band({150, 150}, {300, 250});
    EXPECT_EQ(listsShown, 0);
    EXPECT_EQ(Items().items.size(), 1u);

    QString title, prompt, preset;
    WhenModal([&](QDialog* d) {
        title = d->windowTitle();
        if (auto* dlg = qobject_cast<CWriteValueDlg*>(d)) {
            preset = dlg->Edit()->text();
            prompt = dlg->findChild<QLabel*>()->text();
        }
        d->reject();
    });
    Mouse(QEvent::MouseButtonDblClick, {30, 30});
    EXPECT_EQ(title, "Write Modbus Variable");
    EXPECT_EQ(prompt, "Enter New Value");
    EXPECT_EQ(preset, "1234");
    EXPECT_TRUE(messages.isEmpty());
}

// The value dialog keeps itself open with the limits message; a write that
// cannot go out (no connection) is dropped without a word.
TEST_F(FormEditTest, TheValueDialogRefusesEntriesOutsideItsLimits)
{
    auto& coil = Add<CMMI_DiscreteItem>(ItemType::Discrete, {20, 20, 80, 40});
    coil.writeEnabled = 1;
    coil.request.function = 1;
    coil.request.result = 0;
    coil.request.data[0] = 1;
    std::vector<QString> steps;
    WhenModal([&](QDialog* d) {
        auto* dlg = qobject_cast<CWriteValueDlg*>(d);
        ASSERT_NE(dlg, nullptr);
        steps.push_back(dlg->Edit()->text());
        Save(dlg, "form_write_value.png");
        for (const char* entry : {"2", "x", "1"}) {
            dlg->Edit()->setText(QString::fromLatin1(entry));
            dlg->Edit()->deselect();
            dlg->accept();
            if (dlg->isVisible()) {
                // Refused: the entry is selected in the field, ready to be typed over.
                EXPECT_EQ(dlg->Edit()->selectedText(), QString::fromLatin1(entry));
                EXPECT_EQ(QApplication::focusWidget(), dlg->Edit());
            }
            steps.push_back(dlg->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
        }
    });
    Mouse(QEvent::MouseButtonDblClick, {30, 30});
    EXPECT_EQ(steps, (std::vector<QString>{"1", "open", "open", "closed"}));
    EXPECT_EQ(messages, (QStringList{"Please enter a value between 0.00 and 1.00", "Enter a number."}));
}

TEST_F(FormEditTest, TheListDialogOffersTheEntriesFirstOneSelected)
{
    DialogWriteAsk ask(view.get());
    EXPECT_FALSE(ask.AskChoice({})); // nothing to choose: no dialog at all
    struct Seen
    {
        QString title, prompt;
        QStringList texts;
        int current = -1;
    } seen;
    WhenModal([&](QDialog* d) {
        auto* dlg = qobject_cast<CWriteListDlg*>(d);
        ASSERT_NE(dlg, nullptr);
        seen.title = dlg->windowTitle();
        seen.prompt = dlg->findChild<QLabel*>()->text();
        for (int i = 0; i < dlg->List()->count(); ++i)
            seen.texts << dlg->List()->itemText(i);
        seen.current = dlg->List()->currentIndex();
        Save(dlg, "form_write_list.png");
        dlg->List()->setCurrentIndex(2);
        dlg->accept();
    });
    EXPECT_EQ(ask.AskChoice({"Stopped", "Running", "Faulted"}), std::optional<size_t>(2));
    EXPECT_EQ(seen.title, "Write Modbus Variable");
    EXPECT_EQ(seen.prompt, "Select New Value");
    EXPECT_EQ(seen.texts, (QStringList{"Stopped", "Running", "Faulted"}));
    EXPECT_EQ(seen.current, 0);
    WhenModal([](QDialog* d) { d->reject(); });
    EXPECT_FALSE(ask.AskChoice({"Stopped"}));
}

// The real list: its texts in code order, the first selected, a double-click
// choosing like OK.
TEST_F(FormEditTest, TheInsertionListDoubleClickActsAsOk)
{
    view->SetInsertChooser({});
    QStringList texts;
    QString title, prompt;
    int current = -1;
    WhenModal([&](QDialog* d) {
        auto* dlg = qobject_cast<CInsertItemDlg*>(d);
        ASSERT_NE(dlg, nullptr);
        title = dlg->windowTitle();
        prompt = dlg->findChild<QLabel*>()->text();
        for (int i = 0; i < dlg->List()->count(); ++i)
            texts << dlg->List()->item(i)->text();
        current = dlg->List()->currentRow();
        Save(dlg, "form_insert_list.png");
        QListWidget* list = dlg->List();
        const QPoint at = list->visualItemRect(list->item(5)).center();
        QTest::mouseDClick(dlg->windowHandle(), Qt::LeftButton, {}, list->viewport()->mapTo(dlg, at));
    });
    Band({20, 20}, {120, 80});
    EXPECT_EQ(title, "Custom Display");
    EXPECT_EQ(prompt, "Select Item to Insert:");
    EXPECT_EQ(texts,
              (QStringList{"Simple Text", "Modbus Discrete Variable", "Modbus Register Value", "Simple Rectangle",
                           "Simple Bitmap", "Simple Bargraph", "Simple Trend Chart", "Dial Gauge", "Simple Ellipse",
                           "Text Enumeration", "Register Discrete Bit", "Hot Text"}));
    EXPECT_EQ(current, 0);
    ASSERT_EQ(Items().items.size(), 1u);
    EXPECT_EQ(Items().items[0]->type, ItemType::Bar);
    EXPECT_EQ(Items().items[0]->rect, (ItemRect{20, 20, 120, 80}));
}

// What the user sees while building: an item held for moving (outlined) and
// a band being drawn over the form.
TEST_F(FormEditTest, PicturesOfAFormBeingEdited)
{
    doc->Display().SetBackground(ColorRef(0xC0C0C0));
    auto& title = Add<CMMI_TxtItem>(ItemType::Text, {20, 20, 200, 40});
    title.text = "Pump station 3";
    auto& value = Add<CMMI_RegisterItem>(ItemType::Register, {20, 60, 90, 80});
    value.request.result = 0;
    value.request.data[0] = 4711;
    Add<CMMI_RectItem>(ItemType::Rectangle, {10, 10, 260, 120}).lineWidth = 2;
    auto& hot = Add<CMMI_HotTxtItem>(ItemType::HotText, {20, 140, 110, 165});
    hot.text = "Start pump";

    Press({30, 70});
    Move({60, 90});
    const QImage dragging = Picture(*view);
    Save(dragging, "form_edit_selected.png");
    Release({60, 90});
    EXPECT_EQ(value.rect.left, 50); // a value's size follows its text
    EXPECT_EQ(value.rect.top, 80);
    // The held item is drawn with its black outline.
    EXPECT_EQ(dragging.pixelColor(50, 90), QColor(Qt::black));

    Press({200, 150});
    Move({380, 280});
    const QImage band = Picture(*view);
    Save(band, "form_edit_band.png");
    Release({380, 280});
    EXPECT_EQ(listsShown, 1); // cancelled: nothing inserted
    EXPECT_EQ(Items().items.size(), 4u);
    // The band: a black outline filled with the background, over everything.
    EXPECT_EQ(band.pixelColor(200, 200), QColor(Qt::black));
    EXPECT_EQ(band.pixelColor(300, 200), doc->Display().Background().ToQColor());
}

// The real question after "&Delete" on an existing item: Yes removes it.
TEST_F(FormEditTest, TheDeleteQuestionIsAskedWithYesAndNo)
{
    view->SetDeleteQuestion({});
    Add<CMMI_TxtItem>(ItemType::Text, {10, 10, 60, 30});
    outcome = {PropertiesResult::Delete, false};
    QString text;
    bool hasYesAndNo = false;
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        WhenModal([&, answer](QDialog* d) {
            auto* box = qobject_cast<QMessageBox*>(d);
            ASSERT_NE(box, nullptr);
            text = box->text();
            hasYesAndNo = box->button(QMessageBox::Yes) && box->button(QMessageBox::No);
            box->button(answer)->click();
        });
        Press({20, 20}, Qt::RightButton);
        EXPECT_EQ(text, "Do you want to delete this item?");
        EXPECT_TRUE(hasYesAndNo);
        EXPECT_EQ(Items().items.size(), answer == QMessageBox::Yes ? 0u : 1u);
    }
}
