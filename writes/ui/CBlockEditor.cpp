/*
 * Runs the frame shared by the block editors: a window of eight rows that slides over a longer
 * list of entries. A subclass constructor first lets this base build the header, grid and scroll
 * bar, then puts its controls in the grid, may add the pattern buttons, and calls Finish last.
 * Scrolling and Update both pass through CommitFocusedRow, so an entry that fails its check stops
 * either one. The offset ties the visible rows to entries, and ShowRows redraws them through the
 * subclass.
 */
#include "writes/ui/CBlockEditor.h"

#include "common/ui/ControlId.h"
#include "writes/BlockWrite.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QStandardPaths>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {
// One chooser for all editors, created on first use and empty until SetFileChooser fills it.
CBlockEditor::FileChooser& Chooser()
{
    static CBlockEditor::FileChooser chooser;
    return chooser;
}
} // namespace

CBlockEditor::FileChooser CBlockEditor::SetFileChooser(FileChooser chooser)
{
    // Hands back the previous chooser so that a caller can put it back afterwards.
    return std::exchange(Chooser(), std::move(chooser));
}

CBlockEditor::CBlockEditor(int idd, const QString& caption, int idAddress, int idLength, uint32_t first, int length,
                           int count, QWidget* parent)
    : QDialog(parent), start(first), entries(count)
{
    setObjectName(ControlName(idd));
    setWindowTitle(caption);
    auto* header = new QHBoxLayout;
    header->addWidget(WithId(new QLabel(QStringLiteral("Address: ") + BlockWrite::Number4(start)), idAddress));
    header->addSpacing(24);
    header->addWidget(
        WithId(new QLabel(QStringLiteral("Length: ") + BlockWrite::Number4(static_cast<uint32_t>(length))), idLength));
    header->addStretch(1);

    rows = new QGridLayout;
    for (int r = 0; r < kRows; ++r) {
        labels[static_cast<size_t>(r)] = WithId(new QLabel, kFirstRowLabel + r);
        rows->addWidget(labels[static_cast<size_t>(r)], r, 0);
    }
    scroll = WithId(new QScrollBar(Qt::Vertical), kScrollBar);
    // The last position still fills all rows: 20 entries give 0..12, so the bottom window shows
    // entries 12..19. With eight or fewer the range is 0..0.
    scroll->setRange(0, std::max(0, entries - kRows));
    scroll->setPageStep(kRows);
    scroll->setSingleStep(1);
    scroll->setEnabled(entries > kRows);
    connect(scroll, &QScrollBar::valueChanged, this, &CBlockEditor::Scrolled);

    outer = new QGridLayout;
    outer->addLayout(rows, 0, 0);
    outer->addWidget(scroll, 0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addLayout(outer);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CBlockEditor::AddPatternButtons(const std::function<void()>& fromFile, const std::function<void()>& toFile)
{
    auto* files = new QWidget;
    auto* row = new QHBoxLayout(files);
    row->setContentsMargins(0, 0, 0, 0);
    auto* from = WithId(new QPushButton(QStringLiteral("From File")), kFromFile);
    auto* to = WithId(new QPushButton(QStringLiteral("To File")), kToFile);
    // Push buttons in a dialog are auto-default, so Enter on a focused one would press it; with
    // this off, Enter goes to Update.
    from->setAutoDefault(false);
    to->setAutoDefault(false);
    connect(from, &QPushButton::clicked, this, fromFile);
    if (!PendingPattern().isEmpty()) {
        // Taking the path empties the shared slot, so the next editor does not load the same
        // pattern again.
        presetPattern = std::exchange(PendingPattern(), QString());
        // Runs from the event loop, after the subclass constructor has finished; called directly,
        // fromFile could meet a half-built editor.
        QTimer::singleShot(0, this, fromFile);
    }
    connect(to, &QPushButton::clicked, this, toFile);
    row->addWidget(from);
    row->addWidget(to);
    row->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->addWidget(files);
}

void CBlockEditor::Finish()
{
    auto* buttons = new QDialogButtonBox;
    auto* update = WithId(buttons->addButton(QStringLiteral("&Update"), QDialogButtonBox::AcceptRole), 1);
    update->setDefault(true);
    WithId(buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole), 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &CBlockEditor::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CBlockEditor::reject);
    static_cast<QVBoxLayout*>(layout())->addWidget(buttons);
    // Calls the subclass's ShowRow and HideRow, so its row controls must exist by now.
    ShowRows();
}

void CBlockEditor::ShowRows()
{
    for (int r = 0; r < kRows; ++r) {
        const int entry = offset + r;
        // With 5 entries, rows 5..7 are hidden and ShowRow is not called for them, so it never
        // gets an entry past the end.
        const bool hidden = entry >= entries;
        labels[static_cast<size_t>(r)]->setHidden(hidden);
        HideRow(r, hidden);
        if (hidden)
            continue;
        labels[static_cast<size_t>(r)]->setText(BlockWrite::Number4(RowAddress(entry)) + QLatin1Char(':'));
        ShowRow(r, entry);
    }
}

void CBlockEditor::Scrolled(int value)
{
    // Setting the bar back below emits valueChanged and re-enters this method; without the flag
    // the invalid row would be checked a second time.
    if (scrolling)
        return;
    if (!CommitFocusedRow()) {
        scrolling = true;
        scroll->setValue(offset); // an invalid row keeps the rows where they are
        scrolling = false;
        return;
    }
    // Moves only after the commit, because the focused row still belongs to the entry under the
    // old offset.
    offset = std::clamp(value, 0, std::max(0, entries - kRows));
    ShowRows();
}

void CBlockEditor::accept()
{
    if (!CommitFocusedRow())
        return;
    QDialog::accept();
}

QString& CBlockEditor::PendingPattern()
{
    static QString pending;
    return pending;
}

void CBlockEditor::SetPendingPattern(const QString& path)
{
    PendingPattern() = path;
}

QString CBlockEditor::ChooseFile(bool save)
{
    // The preset path answers one open request and is then gone; a save request leaves it alone.
    if (!save && !presetPattern.isEmpty())
        return std::exchange(presetPattern, QString());
    if (Chooser())
        return Chooser()(this, save);
    // Patterns live in the application's data folder, as "*.pat".
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Orvanti");
    QDir().mkpath(folder);
    if (save)
        return QFileDialog::getSaveFileName(this, QString(), folder + QStringLiteral("/*.pat"));
    return QFileDialog::getOpenFileName(this, QString(), folder, QStringLiteral("*.pat"));
}
