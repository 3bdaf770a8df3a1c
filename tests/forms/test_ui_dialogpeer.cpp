// Items configured in their property dialogs working against the pymodbus
// slave: the "Connection:" drop-down offers the open connection, a hot text
// whose words were typed in "Write Register Values" writes exactly them when
// clicked on the locked form, and a register value set up in its dialog polls
// the point it names and shows the slave's value.
#include "forms/FormOnSlave.h"
#include "forms/PropertyDialogDriver.h"
#include "writes/test_ui_writes_support.h"

#include "forms/CFormItems.h"
#include "forms/CMMI_HotTxtItem.h"
#include "forms/CMMI_RegisterItem.h"
#include "forms/ItemType.h"
#include "forms/ui/CCustomView.h"
#include "forms/ui/CHotTextPropDlg.h"
#include "forms/ui/CPropertyDlg.h"
#include "shell/ui/FormWriteEditors.h"
#include "writes/ui/CBlockEditor.h"

#include <QComboBox>
#include <QListWidget>
#include <QMouseEvent>

using namespace kvpeers;
using namespace kvwrites;

namespace {

class DialogPeerTest : public kvforms::FormOnSlave
{
protected:
    void SetUp() override
    {
        OpenForm("plant", {400, 300});
        if (HasFatalFailure())
            return;
        InstallFormWriteEditors();
        view->show();
        kvui::Settle();
    }
    // A rubber band from `from` to `to`, the kind chosen in "Custom Display".
    void Insert(int type, QPoint from, QPoint to)
    {
        OnModal(QStringLiteral("CInsertItemDlg"), [type](QDialog* d) {
            d->findChild<QListWidget*>(QStringLiteral("itemKinds"))->setCurrentRow(type - ItemType::kFirst);
            d->accept();
        });
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view.get(), to);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, to);
        kvui::Settle();
    }
    void Click(QPoint at)
    {
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const bool down = type == QEvent::MouseButtonPress;
            QMouseEvent e(type, QPointF(at), QPointF(view->mapToGlobal(at)), Qt::LeftButton,
                          down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(view.get(), &e);
        }
    }
    CFormItems& Items() { return *CFormItems::Of(*doc); }

    MessageLog messages;
};

TEST_F(DialogPeerTest, AHotTextSetUpInItsDialogWritesTheTypedWords)
{
    OnModal(CHotTextPropDlg::IDD, [](QDialog* d) {
        EXPECT_EQ(Control<QComboBox>(d, CPropertyDlg::kConnection)->currentText(), "plant");
        Type(d, CPropertyDlg::kDisplayString, "FILL");
        ::Click(d, CHotTextPropDlg::kWriteRegister);
        Type(d, CPropertyDlg::kAddress, "911");
        Type(d, CHotTextPropDlg::kLength, "3");
        OnModal(125, [](QDialog* editor) {
            EXPECT_EQ(editor->windowTitle(), "Write Register Values");
            TypeRows(editor, CBlockEditor::kFirstRowControl, {"4660", "22136", "65535"});
            editor->accept();
        });
        ::Click(d, CHotTextPropDlg::kWriteData);
        ::Click(d, CPropertyDlg::kUpdate);
    });
    Insert(ItemType::HotText, {20, 20}, {120, 50});
    ASSERT_EQ(Items().items.size(), 1u);
    auto& hot = dynamic_cast<CMMI_HotTxtItem&>(*Items().items[0]);
    EXPECT_EQ(hot.request.connectionName, "plant");

    doc->Form().SetLocked(1);
    Click({hot.rect.left + 2, hot.rect.top + 2});
    EXPECT_TRUE(kvui::WaitUntil([&] {
        return ReadBack(slave_->port(), 3, 910, 3) == std::vector<uint16_t>{4660, 22136, 65535};
    }));
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(DialogPeerTest, ARegisterValueSetUpInItsDialogPollsItsPoint)
{
    // The slave holds a float at 921..922, put there by a hot text's write.
    OnModal(CHotTextPropDlg::IDD, [](QDialog* d) {
        ::Click(d, CHotTextPropDlg::kWriteRegister);
        Type(d, CPropertyDlg::kAddress, "921");
        Type(d, CHotTextPropDlg::kLength, "2");
        OnModal(125, [](QDialog* editor) {
            TypeRows(editor, CBlockEditor::kFirstRowControl, {"0", "16456"}); // 3.125, low word first
            editor->accept();
        });
        ::Click(d, CHotTextPropDlg::kWriteData);
        Type(d, CPropertyDlg::kDisplayString, "SET");
        ::Click(d, CPropertyDlg::kUpdate);
    });
    Insert(ItemType::HotText, {20, 20}, {120, 50});
    OnModal(147, [](QDialog* d) {
        ::Click(d, CPropertyDlg::kSecondType); // "HOLDING REGISTER"
        Type(d, CPropertyDlg::kSlave, "1");
        Type(d, CPropertyDlg::kAddress, "921");
        auto* format = Control<QComboBox>(d, CPropertyDlg::kFormat);
        format->setCurrentIndex(format->findText("Floating Point"));
        Type(d, CPropertyDlg::kDecimals, "3");
        ::Click(d, CPropertyDlg::kUpdate);
    });
    Insert(ItemType::Register, {20, 100}, {120, 130});
    ASSERT_EQ(Items().items.size(), 2u);
    auto& hot = dynamic_cast<CMMI_HotTxtItem&>(*Items().items[0]);
    auto& reg = dynamic_cast<CMMI_RegisterItem&>(*Items().items[1]);
    EXPECT_EQ(reg.request.quantity, 2);

    doc->Form().SetLocked(1);
    Click({hot.rect.left + 2, hot.rect.top + 2});
    ASSERT_TRUE(kvui::WaitUntil([&] {
        return ReadBack(slave_->port(), 3, 920, 2) == std::vector<uint16_t>{0, 16456};
    }));
    ASSERT_TRUE(kvui::WaitUntil([&] {
        view->PollTick();
        kvui::Settle();
        return reg.request.result == 0 && reg.FormatValue().trimmed() == "3.125";
    })) << reg.FormatValue().constData()
        << " result " << reg.request.result;
    EXPECT_TRUE(messages.messages.empty());
}

} // namespace
