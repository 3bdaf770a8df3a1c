/*
 * The dialog drives a DeviceScan and shows its signals as table rows, a progress bar and a status
 * line. StartScan makes a new scan object and empties the results, Added appends each result, and
 * Ended writes the closing text. FindRanges then reuses that same object for the selected slave,
 * and ranging_ tells the shared progress and finished handlers which of the two runs they serve.
 * results_ and the table grow together, so a row number is valid as an index into both.
 */
#include "scripts/ui/CDeviceScanDlg.h"

#include "common/SafeSave.h"
#include "common/ui/DataExchange.h"
#include "link/CConnect.h"
#include "scan/CAppCore.h"
#include "scripts/DeviceScanTable.h"
#include "scripts/Framing.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// These are positions in the probe combo box, so they must follow the order in which the
// constructor adds its items.
constexpr int kReadProbe = 0;
constexpr int kReportProbe = 1;
constexpr int kIdProbe = 2;
constexpr int kEchoProbe = 3;

CDeviceScanDlg::FileChooser& Chooser()
{
    static CDeviceScanDlg::FileChooser chooser;
    return chooser;
}
} // namespace

// Hands back the previous chooser, so a caller can restore it afterwards. An empty chooser brings
// back the normal file dialog.
CDeviceScanDlg::FileChooser CDeviceScanDlg::SetFileChooser(FileChooser chooser)
{
    return std::exchange(Chooser(), std::move(chooser));
}

CDeviceScanDlg::CDeviceScanDlg(CAppCore& core, const QByteArray& preselect, QWidget* parent)
    : QDialog(parent), core_(core)
{
    setWindowTitle(QStringLiteral("Device Scan"));
    connection = new QComboBox;
    // The item data keeps the name as its original bytes, and lookups use that; the visible text
    // is converted from the local encoding and need not convert back to the same bytes.
    for (const auto& c : core_.connections)
        connection->addItem(QString::fromLocal8Bit(c->settings.name), c->settings.name);
    const int chosen = connection->findData(preselect);
    // findData gives -1 for an unknown name, and the combo box then stays on its first connection.
    if (chosen >= 0)
        connection->setCurrentIndex(chosen);
    slaves = new QLineEdit;
    probe = new QComboBox;
    probe->addItems({QStringLiteral("Read one point"), QStringLiteral("Report Slave ID (17)"),
                     QStringLiteral("Read Device Identification (43/14)"), QStringLiteral("Diagnostics echo (08/00)")});
    point = new QLineEdit(QStringLiteral("40001"));
    point->setToolTip(QStringLiteral("The point read: 0xxxx coils, 1xxxx inputs, 3xxxx input registers, 4xxxx "
                                     "holding registers"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Connection:"), connection);
    form->addRow(QStringLiteral("Slave Addresses:"), slaves);
    form->addRow(QStringLiteral("Probe:"), probe);
    form->addRow(QStringLiteral("Point:"), point);

    bar = new QProgressBar;
    status = new QLabel;
    table = new QTableWidget(0, DeviceScanTable::Header().size());
    table->setHorizontalHeaderLabels(DeviceScanTable::Header());
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setMinimumSize(560, 220);
    rangesView = new QPlainTextEdit;
    rangesView->setReadOnly(true);
    rangesView->setPlaceholderText(QStringLiteral("Find Ranges lists which ranges of each table the selected slave "
                                                  "answers."));
    rangesView->setMaximumHeight(90);

    start = new QPushButton(QStringLiteral("&Start"));
    stop = new QPushButton(QStringLiteral("S&top"));
    rangesButton = new QPushButton(QStringLiteral("Find &Ranges"));
    openButton = new QPushButton(QStringLiteral("&Open Scan Window"));
    copyButton = new QPushButton(QStringLiteral("&Copy"));
    saveButton = new QPushButton(QStringLiteral("Save CS&V..."));
    auto* close = new QPushButton(QStringLiteral("C&lose"));
    start->setDefault(true);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {start, stop, rangesButton, openButton, copyButton, saveButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(bar);
    layout->addWidget(status);
    layout->addWidget(table);
    layout->addWidget(rangesView);
    layout->addLayout(buttons);

    connect(start, &QPushButton::clicked, this, &CDeviceScanDlg::StartScan);
    connect(stop, &QPushButton::clicked, this, &CDeviceScanDlg::StopScan);
    connect(rangesButton, &QPushButton::clicked, this, &CDeviceScanDlg::FindRanges);
    connect(openButton, &QPushButton::clicked, this, &CDeviceScanDlg::OpenWindow);
    connect(copyButton, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(CopyTable()); });
    connect(saveButton, &QPushButton::clicked, this, &CDeviceScanDlg::SaveTable);
    connect(close, &QPushButton::clicked, this, &CDeviceScanDlg::reject);
    // A double click is not held back by the disabled button, so OpenWindow makes its own checks.
    // It works from the current row, which is why the cell position is dropped here.
    connect(table, &QTableWidget::cellDoubleClicked, this, [this] { OpenWindow(); });
    connect(table, &QTableWidget::itemSelectionChanged, this, &CDeviceScanDlg::Enable);
    connect(probe, &QComboBox::currentIndexChanged, this, &CDeviceScanDlg::Enable);
    // The usual addresses: 1-247, and on Modbus/TCP also units 0 and 255.
    auto defaultSlaves = [this] {
        const CConnect* c = core_.FindConnection(Connection());
        const bool tcp = c && (c->settings.isTcp || c->settings.isSecure);
        slaves->setText(tcp ? QStringLiteral("0-255") : QStringLiteral("1-247"));
    };
    // Choosing another connection overwrites whatever addresses were typed, since the usual range
    // depends on the kind of link.
    connect(connection, &QComboBox::currentIndexChanged, this, defaultSlaves);
    connect(&core_, &CLinkHub::connectionsChanged, this, &CDeviceScanDlg::Enable);
    // The combo box was filled and preselected before its signal was connected, so the first
    // default has to be set by hand.
    defaultSlaves();
    status->setText(QStringLiteral("Address 0 is the broadcast address on serial lines: it is asked only when the "
                                   "list names it."));
    Enable();
}

CDeviceScanDlg::~CDeviceScanDlg() = default;

// Gives an empty name when there is no connection to choose.
QByteArray CDeviceScanDlg::Connection() const
{
    return connection->currentData().toByteArray();
}

void CDeviceScanDlg::Enable()
{
    const bool running = Running();
    // Start depends on the connection chosen now, but the range search and the scan window depend
    // on scanned_, the one the results came from. The combo box may have moved on to another
    // connection since the scan.
    const bool open = core_.IsConnectionOpen(Connection());
    const int row = table->currentRow();
    // currentRow is -1 without a current cell, so the bounds are tested before results_ is
    // indexed.
    const bool present = row >= 0 && row < static_cast<int>(results_.size()) && results_[size_t(row)].Present();
    start->setEnabled(!running && open);
    stop->setEnabled(running);
    rangesButton->setEnabled(!running && present && core_.IsConnectionOpen(scanned_));
    openButton->setEnabled(present && core_.IsConnectionOpen(scanned_) && opener_ != nullptr);
    copyButton->setEnabled(!results_.empty());
    saveButton->setEnabled(!results_.empty());
    for (QWidget* w : {static_cast<QWidget*>(connection), static_cast<QWidget*>(slaves), static_cast<QWidget*>(probe)})
        w->setEnabled(!running);
    point->setEnabled(!running && probe->currentIndex() == kReadProbe);
}

// Puts the choice into the text form that ParseProbe reads: the second item becomes "report", and
// the first with point 40001 becomes "read:40001". Of the four texts only the read one contains
// user input, so the message on failure speaks of the point and the focus goes there.
bool CDeviceScanDlg::ReadProbe(DeviceScan::Probe* p)
{
    QString error;
    const QString text = probe->currentIndex() == kReportProbe ? QStringLiteral("report")
                         : probe->currentIndex() == kIdProbe   ? QStringLiteral("id")
                         : probe->currentIndex() == kEchoProbe ? QStringLiteral("echo")
                                                               : QStringLiteral("read:") + point->text().trimmed();
    if (DeviceScan::ParseProbe(text, p, &error))
        return true;
    DataExchange::ShowMessage(this, QStringLiteral("Point: the point is read as 0xxxx (coils), 1xxxx (inputs), 3xxxx "
                                                   "(input registers) or 4xxxx (holding registers), from 1 to 65536."));
    point->setFocus();
    point->selectAll();
    return false;
}

bool CDeviceScanDlg::StartScan()
{
    const QByteArray name = Connection();
    const CConnect* c = core_.FindConnection(name);
    if (!c || !core_.IsConnectionOpen(name))
        return false;
    std::vector<int> list;
    QString error;
    if (!DeviceScan::ParseSlaves(slaves->text(), &list, &error)) {
        DataExchange::ShowMessage(this, QStringLiteral("Slave Addresses: ") + error);
        slaves->setFocus();
        slaves->selectAll();
        return false;
    }
    DeviceScan::Probe p;
    if (!ReadProbe(&p))
        return false;
    // Nothing is changed until the connection, the address list and the probe have passed, so a
    // refused start leaves the previous results on show.
    probe_ = p;
    // Remembered together with the probe because both widgets can be changed after the scan, while
    // the rows still belong to these values.
    scanned_ = name;
    results_.clear();
    ranges_.clear();
    table->setRowCount(0);
    rangesView->clear();
    // Assigning the new object destroys the previous scan, and its signal connections go with it.
    scan_ = std::make_unique<DeviceScan>(core_, core_.NextOwnerId(), name, Framing::For(&c->settings));
    connect(scan_.get(), &DeviceScan::result, this, &CDeviceScanDlg::Added);
    connect(scan_.get(), &DeviceScan::progress, this, [this](int done, int total, int found) {
        // A range search leaves the bar in its busy state and keeps the scan's summary in the
        // status line.
        if (ranging_)
            return;
        bar->setRange(0, total);
        bar->setValue(done);
        status->setText(DeviceScanTable::Progress(done, total, found, clock_.elapsed()));
    });
    connect(scan_.get(), &DeviceScan::rangeFound, this, [this](const DeviceScan::Range& r) { ranges_.push_back(r); });
    connect(scan_.get(), &DeviceScan::finished, this, &CDeviceScanDlg::Ended);
    ranging_ = false;
    clock_.start();
    bar->setRange(0, static_cast<int>(list.size()));
    bar->setValue(0);
    status->setText(DeviceScanTable::Progress(0, static_cast<int>(list.size()), 0, 0));
    // Started last: the handlers are connected and the lists, clock and ranging_ are reset, so
    // even a signal emitted during Start finds everything ready.
    scan_->Start(list, p);
    Enable();
    return true;
}

void CDeviceScanDlg::StopScan()
{
    // There is no scan object before the first start.
    if (scan_)
        scan_->Stop();
}

// Needs a finished scan and a selected slave that is present; otherwise it returns false and
// changes nothing.
bool CDeviceScanDlg::FindRanges()
{
    const int row = table->currentRow();
    if (!scan_ || Running() || row < 0 || row >= static_cast<int>(results_.size()) || !results_[size_t(row)].Present())
        return false;
    ranges_.clear();
    // Set before the search begins, so that its signals are not taken for those of a slave scan.
    ranging_ = true;
    const int slave = results_[size_t(row)].slave;
    rangesView->setPlainText(QStringLiteral("Finding the ranges of slave %1 ...").arg(slave));
    // Equal limits of 0 make Qt show a moving busy bar, as no step total is given for the search.
    bar->setRange(0, 0);
    // The Modbus read functions: 1 coils, 2 discrete inputs, 3 holding registers, 4 input
    // registers.
    scan_->FindRanges(slave, {1, 2, 3, 4});
    Enable();
    return true;
}

void CDeviceScanDlg::Added(const DeviceScan::Result& r)
{
    // Absent slaves are stored and shown as well, greyed out; skipping them in one place only
    // would break the match between rows and results_.
    results_.push_back(r);
    const int row = table->rowCount();
    table->insertRow(row);
    const QStringList fields = DeviceScanTable::Row(r);
    for (int column = 0; column < fields.size(); ++column) {
        auto* item = new QTableWidgetItem(fields[column]);
        if (!r.Present())
            item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
        table->setItem(row, column, item);
    }
    // Selects the first slave that is present and leaves later selections alone. If slaves 1 and 2
    // are absent and 3 is present, row 2 is selected, provided no row was current before.
    if (r.Present() && table->currentRow() < 0)
        table->selectRow(row);
    // Needed even when no row gets selected, because the first result of any kind enables Copy and
    // Save.
    Enable();
}

void CDeviceScanDlg::Ended(const QString& reason)
{
    if (ranging_) {
        ranging_ = false;
        const int slave = scan_ ? results_[size_t(std::max(0, table->currentRow()))].slave : 0;
        QStringList lines;
        for (int function : {1, 2, 3, 4})
            lines << QStringLiteral("Slave %1: %2 answer").arg(slave).arg(DeviceScan::RangesText(function, ranges_));
        if (!reason.isEmpty())
            lines << QStringLiteral("Stopped: %1").arg(reason);
        rangesView->setPlainText(lines.join(QLatin1Char('\n')));
        // A real range ends the busy state, and the value 1 of 1 shows the bar as full.
        bar->setRange(0, 1);
        bar->setValue(1);
    } else {
        QString text = DeviceScanTable::Progress(scan_->Done(), scan_->Total(), scan_->Found(), clock_.elapsed());
        // An empty reason means the scan ran to its end: 12345 ms are then added as " in 12.3 s".
        // Otherwise the reason takes the place of the duration.
        text += reason.isEmpty() ? QStringLiteral(" in %1 s").arg(clock_.elapsed() / 1000.0, 0, 'f', 1)
                                 : QStringLiteral("; ended early: %1").arg(reason);
        status->setText(text);
    }
    Enable();
}

QString CDeviceScanDlg::RangesText() const
{
    return rangesView->toPlainText();
}

QString CDeviceScanDlg::ProgressText() const
{
    return status->text();
}

void CDeviceScanDlg::OpenWindow()
{
    const int row = table->currentRow();
    if (!opener_ || row < 0 || row >= static_cast<int>(results_.size()) || !results_[size_t(row)].Present())
        return;
    // Passes the connection and probe of the scan, not what the widgets show now, so the window
    // asks the slave in the way it was found.
    opener_(scanned_, results_[size_t(row)].slave, probe_);
}

QString CDeviceScanDlg::CopyTable() const
{
    // Built from results_ rather than from the table cells; the clipboard and the saved file both
    // take their text from here.
    return DeviceScanTable::Csv(results_);
}

bool CDeviceScanDlg::SaveTable()
{
    const QString path = Chooser() ? Chooser()(this)
                                   : QFileDialog::getSaveFileName(this, QStringLiteral("Save the scan"), QString(),
                                                                  QStringLiteral("CSV files (*.csv)"));
    // An empty path means the choice was cancelled, so no message appears.
    if (path.isEmpty())
        return false;
    const QByteArray text = CopyTable().toUtf8();
    QString failure;
    if (!SafeSave::Write(
            path, [&](QIODevice& device) { device.write(text); }, &failure)) {
        DataExchange::ShowMessage(this, QStringLiteral("The scan could not be saved.\n\n") + failure);
        return false;
    }
    return true;
}

// The Close button, the Escape key and the window's own close box all lead here in a QDialog, so
// one override covers them.
void CDeviceScanDlg::reject()
{
    // Closing stops a scan that runs; its request leaves the queue.
    StopScan();
    QDialog::reject();
}
