// Writes from form items landing in the pymodbus slave: a double-click on each
// write-enabled kind, answered as a user would, sends the words of its format,
// read back on a socket of the test's own; the hot text writes once per click
// and a locked double-click's second write is refused while the first is
// pending; a write that cannot go out is dropped without a word and the form
// goes on polling.
#include "writes/test_ui_writes_support.h"

#include "forms/CFormItems.h"
#include "forms/FormOnSlave.h"
#include "forms/CMMI_BarItem.h"
#include "forms/CMMI_DialItem.h"
#include "forms/CMMI_DiscreteItem.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RegisterBitItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/CMMI_TextEnumItem.h"
#include "forms/FormPoll.h"
#include "forms/ItemFactory.h"
#include "forms/ItemType.h"
#include "forms/WriteAsk.h"
#include "forms/ui/CCustomView.h"

#include <QMouseEvent>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

using namespace kvpeers;
using namespace kvwrites;

namespace {

struct ScriptedAsk : IWriteAsk
{
    std::optional<float> value;
    std::optional<size_t> choice;
    int asked = 0;
    std::optional<float> AskValue(float, float, float) override
    {
        ++asked;
        return value;
    }
    std::optional<size_t> AskChoice(const std::vector<QByteArray>&) override
    {
        ++asked;
        return choice;
    }
};

// The request part of a Modbus frame the master sent (after the MBAP header).
std::vector<uint8_t> Pdu(uint8_t function, uint16_t wireAddress, const std::vector<uint16_t>& words)
{
    std::vector<uint8_t> pdu{function, uint8_t(wireAddress >> 8), uint8_t(wireAddress)};
    if (function == 5) {
        pdu.push_back(words[0] ? 0xFF : 0x00);
        pdu.push_back(0x00);
    } else if (function == 6) {
        pdu.push_back(uint8_t(words[0] >> 8));
        pdu.push_back(uint8_t(words[0]));
    } else {
        pdu.push_back(0);
        pdu.push_back(uint8_t(words.size()));
        pdu.push_back(uint8_t(2 * words.size()));
        for (uint16_t w : words) {
            pdu.push_back(uint8_t(w >> 8));
            pdu.push_back(uint8_t(w));
        }
    }
    return pdu;
}

class FormWritesTest : public kvforms::FormOnSlave
{
protected:
    void SetUp() override
    {
        OpenForm("tcp", {400, 400});
        if (HasFatalFailure())
            return;
        view->SetWriteAsk(&ask);
        view->show();
        kvui::Settle();
    }
    template <typename T>
    T& Add(int32_t type, uint8_t function, uint16_t address, uint16_t quantity = 1)
    {
        auto item = ItemFactory::Create(type, LogFont::DisplayDefault());
        const int row = int(CFormItems::Of(*doc)->items.size());
        item->rect = {10, 10 + 30 * row, 110, 30 + 30 * row};
        T& typed = dynamic_cast<T&>(*item);
        CModbusMsg& r = typed.request;
        r.connectionName = "tcp";
        r.node = 1;
        r.function = function;
        r.address = address;
        r.quantity = quantity;
        CFormItems::Of(*doc)->items.push_back(std::move(item));
        return typed;
    }
    void Send(QEvent::Type type, QPoint at)
    {
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &e);
    }
    // A user's double-click as the window system delivers it.
    void DoubleClick(QPoint at)
    {
        Send(QEvent::MouseButtonPress, at);
        Send(QEvent::MouseButtonRelease, at);
        Send(QEvent::MouseButtonDblClick, at);
        Send(QEvent::MouseButtonRelease, at);
    }
    static QPoint On(const CMMI_Item& item) { return {item.rect.left + 2, item.rect.top + 2}; }

    ScriptedAsk ask;
    MessageLog messages;
};

} // namespace

TEST_F(FormWritesTest, EachKindWritesTheWordsOfItsFormat)
{
    // The register bit writes its whole word: the last reply's must be in.
    auto& bit = Add<CMMI_RegisterBitItem>(ItemType::RegisterBit, 3, 1);
    bit.bitIndex = 3;
    bit.writeEnabled = 1;
    ASSERT_EQ(FormPoll::Step(*doc), 1);
    ASSERT_TRUE(kvui::WaitUntil([&] { return bit.request.result == 0; }));
    ASSERT_EQ(bit.request.data[0], 0x0001); // the slave's holding register 0

    struct Case
    {
        const char* name;
        CMMI_Item* item;
        std::optional<float> value;
        std::optional<size_t> choice;
        int readFunction;
        uint16_t wire;
        uint8_t function;
        std::vector<uint16_t> words;
    };
    auto reg = [&](int32_t type, uint16_t address, int32_t format) -> CMMI_RegisterItem& {
        auto& r = Add<CMMI_RegisterItem>(type, 3, address, ItemValue::QuantityFor(format));
        r.format = format;
        r.writeEnabled = 1;
        return r;
    };
    auto& f5 = reg(ItemType::Register, 101, 5);
    auto& f11 = reg(ItemType::Register, 201, 11);
    auto& f12 = reg(ItemType::Register, 301, 12);
    auto& f2 = reg(ItemType::Register, 401, 2);
    f2.scaledLow = 0;
    f2.scaledHigh = 100;
    auto& names = dynamic_cast<CMMI_TextEnumItem&>(reg(ItemType::TextEnum, 501, 0));
    names.entries = {{1, "One"}, {2, "Two"}};
    auto& coil = Add<CMMI_DiscreteItem>(ItemType::Discrete, 1, 602);
    coil.writeEnabled = 1;
    auto& bar = reg(ItemType::Bar, 701, 0);
    auto& dial = reg(ItemType::Dial, 801, 8);
    ASSERT_FALSE(wireCoil(601));
    const Case cases[] = {
        {"bit 3 over 0x0001", &bit, 1.0f, {}, 3, 0, 6, {0x0009}},
        {"format 5 with 1.0", &f5, 1.0f, {}, 3, 100, 16, {0x3F80, 0x0000}},
        {"format 11 with -2", &f11, -2.0f, {}, 3, 200, 16, {0xFFFF, 0xFFFE}},
        {"format 12 with -2", &f12, -2.0f, {}, 3, 300, 16, {0xFFFE, 0xFFFF}},
        {"format 2 scaled 0 to 100 with 50", &f2, 50.0f, {}, 3, 400, 6, {2047}},
        {"enumeration, second entry", &names, {}, 1, 3, 500, 6, {2}},
        {"coil on", &coil, 1.0f, {}, 1, 601, 5, {1}},
        {"bar graph", &bar, 1234.0f, {}, 3, 700, 6, {1234}},
        {"dial, signed", &dial, -5.0f, {}, 3, 800, 6, {0xFFFB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ask.value = c.value;
        ask.choice = c.choice;
        const int asked = ask.asked;
        const int32_t sent = doc->Poll().PollCount();
        DoubleClick(On(*c.item));
        EXPECT_EQ(ask.asked, asked + 1);
        EXPECT_EQ(doc->Poll().PollCount(), sent + 1);
        const uint16_t count = uint16_t(c.words.size());
        EXPECT_TRUE(kvui::WaitUntil([&] { return ReadBack(slave_->port(), c.readFunction, c.wire, count) == c.words; }))
            << ReadBack(slave_->port(), c.readFunction, c.wire, count).size();
        // The reply has come back too, with the bytes sent in the document's traffic.
        ASSERT_TRUE(kvui::WaitUntil([&] { return core.connections[0]->queue.empty(); }));
        const std::vector<uint8_t> pdu = Pdu(c.function, c.wire, c.words);
        EXPECT_EQ(Tail(LastSent(doc.get()), pdu.size()), pdu);
    }
    EXPECT_TRUE(messages.messages.empty());

    // The form goes on polling and shows what the slave now holds.
    for (auto& item : CFormItems::Of(*doc)->items)
        if (auto* r = dynamic_cast<CMMI_RegisterItem*>(item.get()))
            r->request.result = 270;
    FormPoll::Step(*doc);
    ASSERT_TRUE(
        kvui::WaitUntil([&] { return f5.request.result == 0 && f12.request.result == 0 && dial.request.result == 0; }));
    EXPECT_EQ(f5.GetScaledValue(), 1.0f);
    EXPECT_EQ(f11.GetScaledValue(), -2.0f);
    EXPECT_EQ(f12.GetScaledValue(), -2.0f);
    EXPECT_EQ(dial.GetScaledValue(), -5.0f);
    EXPECT_EQ(names.LookupText(), "Two");
}

TEST_F(FormWritesTest, AHotTextWritesOncePerClickAndALockedDoubleClickIsRefusedWhilePending)
{
    auto& hot = Add<CMMI_HotTxtItem>(ItemType::HotText, 16, 901, 2);
    hot.request.data[0] = 0x1111;
    hot.request.data[1] = 0x2222;
    doc->Form().SetLocked(1);
    const QPoint at = On(hot);
    int32_t sent = doc->Poll().PollCount();
    Send(QEvent::MouseButtonPress, at);
    EXPECT_EQ(hot.selected, 1);
    EXPECT_EQ(doc->Poll().PollCount(), sent); // pressing sends nothing
    Send(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(doc->Poll().PollCount(), sent + 1);
    ASSERT_TRUE(kvui::WaitUntil([&] {
        return ReadBack(slave_->port(), 3, 900, 2) == std::vector<uint16_t>{0x1111, 0x2222};
    }));
    ASSERT_TRUE(kvui::WaitUntil([&] { return core.connections[0]->queue.empty(); }));
    EXPECT_EQ(Tail(LastSent(doc.get()), 10), Pdu(16, 900, {0x1111, 0x2222}));

    // A double-click: the first click's write goes out, the double-click's own
    // is the same request while that one is still pending, and is refused.
    hot.request.data[0] = 0x3333;
    sent = doc->Poll().PollCount();
    DoubleClick(at);
    EXPECT_EQ(doc->Poll().PollCount(), sent + 1);
    ASSERT_TRUE(kvui::WaitUntil([&] { return ReadBack(slave_->port(), 3, 900, 1) == std::vector<uint16_t>{0x3333}; }));
    kvui::Settle();
    // Once it has come back, a double-click writes twice over: once per click.
    sent = doc->Poll().PollCount();
    Send(QEvent::MouseButtonPress, at);
    Send(QEvent::MouseButtonRelease, at);
    ASSERT_TRUE(kvui::WaitUntil([&] { return core.connections[0]->queue.empty(); }));
    Send(QEvent::MouseButtonDblClick, at);
    Send(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(doc->Poll().PollCount(), sent + 2);
    EXPECT_TRUE(messages.messages.empty());

    // In edit mode a press, a drag and a release move the hot text and send nothing.
    ASSERT_TRUE(kvui::WaitUntil([&] { return core.connections[0]->queue.empty(); }));
    doc->Form().SetLocked(0);
    sent = doc->Poll().PollCount();
    Send(QEvent::MouseButtonPress, at);
    Send(QEvent::MouseButtonRelease, at);
    EXPECT_EQ(doc->Poll().PollCount(), sent);
}

TEST_F(FormWritesTest, AWriteThatCannotGoOutIsDroppedSilentlyAndPollingGoesOn)
{
    auto& value = Add<CMMI_RegisterItem>(ItemType::Register, 3, 1001);
    value.writeEnabled = 1;
    EXPECT_EQ(view->PropertiesContext().connectionNames, QStringList{"tcp"});
    // Another document's connection name: the document's own is closed.
    doc->Poll().SetConnectionName("elsewhere");
    ask.value = 7.0f;
    const int32_t sent = doc->Poll().PollCount();
    DoubleClick(On(value));
    EXPECT_EQ(ask.asked, 1);
    EXPECT_EQ(doc->Poll().PollCount(), sent);
    EXPECT_TRUE(messages.messages.empty());
    doc->Poll().SetConnectionName("tcp");
    EXPECT_EQ(FormPoll::Step(*doc), 1);
    ASSERT_TRUE(kvui::WaitUntil([&] { return value.request.result == 0; }));
    EXPECT_EQ(value.request.data[0], wireHolding(1000)); // unchanged by the dropped write
    // Cancelled: nothing asked of the link at all.
    ask.value.reset();
    DoubleClick(On(value));
    EXPECT_EQ(doc->Poll().PollCount(), sent + 1);
}
