/*
 * Edits a text item that carries a prepared write: coils or registers, a start address, a length
 * and the words to send. The constructor reuses the shared point and style groups and hides the
 * parts this dialog replaces with its own buttons. WriteData passes the current words to an
 * installed editor and stores the result in values at once, while the line edits wait for accept.
 * The chosen function code in values.point decides which kind of editor is asked for.
 */
#include "forms/ui/CHotTextPropDlg.h"

#include "common/ui/ControlId.h"
#include "common/ui/DataExchange.h"
#include "forms/PropertyRules.h"
#include "forms/PropertyStore.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// One editor for all dialogs of this class; while it is empty, EditData answers as if the user had
// cancelled.
CHotTextPropDlg::DataEditor dataEditor;

std::optional<std::vector<uint16_t>> EditData(QWidget* parent, bool registers, uint32_t start,
                                              const std::vector<uint16_t>& words)
{
    if (!dataEditor)
        return std::nullopt;
    return dataEditor(parent, registers, start, words);
}
} // namespace

// Returns the previous editor, so a caller can put it back afterwards.
CHotTextPropDlg::DataEditor CHotTextPropDlg::SetDataEditor(DataEditor editor)
{
    return std::exchange(dataEditor, std::move(editor));
}

CHotTextPropDlg::CHotTextPropDlg(const HotTextDlgValues& preset, QWidget* parent)
    : CPropertyDlg(IDD, tr("Hot Text Properties"), parent), values(preset)
{
    using namespace PropertyStore;
    auto* layout = new QVBoxLayout;
    text = Edit(kDisplayString, QString::fromLocal8Bit(values.text));
    layout->addLayout(Row(tr("Display String"), text));

    auto* top = new QHBoxLayout;
    auto* action = new QGroupBox(tr("Action"));
    auto* actionLayout = new QVBoxLayout(action);
    auto* coil = WithId(new QRadioButton(tr("Write Coil")), kWriteCoil);
    auto* reg = WithId(new QRadioButton(tr("Write Register")), kWriteRegister);
    // Taken before PointGroup runs, since that sets the field to one of its two codes:
    // kWriteRegister matches neither and would come back as kWriteCoils.
    const int32_t function = values.point.function;
    const bool registers = function == kWriteRegisters || function == kWriteRegister;
    (registers ? reg : coil)->setChecked(true);
    connect(coil, &QRadioButton::clicked, this, [this] { values.point.function = kWriteCoils; });
    connect(reg, &QRadioButton::clicked, this, [this] { values.point.function = kWriteRegisters; });
    actionLayout->addWidget(coil);
    actionLayout->addWidget(reg);
    top->addWidget(action);
    // The connection and the point come from the shared group; its point
    // type buttons are not used here, so the group is built without them.
    auto* point = PointGroup(&values.point, {QString(), kWriteCoils, QString(), kWriteRegisters});
    // Both buttons sit in the "Point Type" box, so hiding their parent removes the whole box with
    // its title.
    for (int id : {kFirstType, kSecondType})
        if (auto* button = point->findChild<QRadioButton*>(ControlName(id)))
            button->parentWidget()->hide();
    values.point.function = function; // a 6 stays a 6 until a button is chosen
    length = Edit(kLength, QString::number(values.length));
    auto* writeData = WithId(new QPushButton(tr("Write Data")), kWriteData);
    connect(writeData, &QPushButton::clicked, this, &CHotTextPropDlg::WriteData);
    // Relies on PointGroup giving its box a QVBoxLayout; a change of layout there must be followed
    // here.
    auto* pointLayout = static_cast<QVBoxLayout*>(point->layout());
    pointLayout->addLayout(Row(tr("Length:"), length));
    pointLayout->addWidget(writeData);
    actionLayout->addWidget(point);

    auto* look = new QGroupBox(tr("Colors"));
    auto* lookLayout = new QVBoxLayout(look);
    lookLayout->addWidget(ColorButton(tr("Text"), kTextColor, &values.style.textColor));
    lookLayout->addWidget(ColorButton(tr("Background"), kBackColor, &values.style.backColor));
    lookLayout->addWidget(ColorButton(tr("Border"), kBorderColor, &values.borderColor));
    borderWidth = Edit(kBorderWidth, QString::number(values.borderWidth));
    lookLayout->addLayout(Row(tr("Border Width:"), borderWidth));
    top->addWidget(look);
    layout->addLayout(top);
    // Only the font part of the style group: the colours are above.
    auto* style = StyleGroup(&values.style, false);
    // The search starts at style, because the "Colors" box above has buttons with the same two
    // ids.
    for (int id : {kTextColor, kBackColor})
        if (auto* button = style->findChild<QPushButton*>(ControlName(id)))
            button->parentWidget()->hide();
    layout->addWidget(style);
    Finish(layout);
}

void CHotTextPropDlg::WriteData()
{
    int32_t entered = 1;
    if (!DataExchange::ReadInt(length, entered))
        return;
    // The adjusted count is written back to the field, so the user sees the length the editor
    // really gets.
    const int32_t count = PropertyRules::WriteLength(entered);
    length->setText(QString::number(count));
    int32_t start = values.point.address;
    int64_t typed = 0;
    // The edit is private to the base class and is therefore found by name. If its text is no
    // number, the stored address is used; a typed one goes to the editor but is not stored before
    // accept.
    if (auto* address = findChild<QLineEdit*>(ControlName(kAddress));
        address && DataExchange::ParseInt(address->text(), typed))
        start = PropertyRules::AddressFromEntry(static_cast<int32_t>(typed));
    // Grown first, so that there are words to show for a length not edited before; added words are
    // zero.
    values.data.resize(std::max<size_t>(values.data.size(), PropertyRules::kMaxWriteLength));
    const std::vector<uint16_t> shown(values.data.begin(), values.data.begin() + count);
    const bool registers = values.point.function == PropertyStore::kWriteRegisters ||
                           values.point.function == PropertyStore::kWriteRegister;
    if (const auto edited = EditData(this, registers, static_cast<uint32_t>(start), shown)) {
        // The smaller size wins: with a count of 3 and 5 words returned, 3 are copied; with 2
        // returned, the third keeps its old value. Words past the count are kept too.
        std::copy_n(edited->begin(), std::min<size_t>(edited->size(), static_cast<size_t>(count)), values.data.begin());
        values.dataEdited = true;
    }
}

void CHotTextPropDlg::accept()
{
    // The copy includes words already edited through WriteData. The checks stop at the first bad
    // field, and values then stays unchanged.
    HotTextDlgValues read = values;
    if (!ReadPoint(read.point) || !DataExchange::ReadInt(length, read.length) ||
        !DataExchange::ReadInt(borderWidth, read.borderWidth, 0, PropertyRules::kMaxLineWidth))
        return;
    // Same adjustment as in WriteData, for a length typed without opening the editor.
    read.length = PropertyRules::WriteLength(read.length);
    read.text = text->text().toLocal8Bit();
    values = read;
    CPropertyDlg::accept();
}
