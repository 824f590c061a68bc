/*
 * Shows the progress of a segue scan and offers the button that starts one. startScan() gets a
 * scan object from the maintenance service and listens to it. Each progress signal leads to
 * follow(), which copies the progress into the sheet, and then to render(), which draws everything
 * from that copy. The service's count changes also lead to render(), because the libraries'
 * contents decide whether a scan can start.
 */
#include "settings/views/AutoSegueScanSheet.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "maintenance/LibraryMaintenanceService.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kestovane {
namespace {

constexpr int kSheetWidth = 520;
// QProgressBar counts in whole numbers, so the fraction is spread over 1000 steps: 0.25 becomes
// 250.
constexpr int kBarSteps = 1000;

} // namespace

AutoSegueScanSheet::AutoSegueScanSheet(LibraryMaintenanceService& service, std::function<void()> dismiss, QWidget* parent)
    : QDialog(parent)
    , m_service(service)
    , m_dismiss(std::move(dismiss))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kSheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    column->addWidget(TypeScale::label(QStringLiteral("Automatic Segue Scan"), TypeScale::title3.weighted(QFont::DemiBold),
        namedColor(NamedColor::primaryLabel), nullptr));
    column->addWidget(TypeScale::secondaryLabel(
        QStringLiteral("This scans the library in the background and writes segue points for items that do not already have them."),
        TypeScale::caption, nullptr));

    auto* progressColumn = new QVBoxLayout;
    progressColumn->setSpacing(6);
    m_bar = new QProgressBar;
    m_bar->setTextVisible(false);
    m_bar->setRange(0, kBarSteps);
    progressColumn->addWidget(m_bar);
    auto* statusRow = new QHBoxLayout;
    // A long title would otherwise widen the sheet: the line is cut short in the middle.
    m_status = new ElidedLabel;
    m_status->setElideMode(Qt::ElideMiddle);
    m_status->setFont(TypeScale::font(TypeScale::caption.digits()));
    TypeScale::setTextColor(m_status, namedColor(NamedColor::secondaryLabel));
    m_counter = TypeScale::label({}, TypeScale::caption.digits(), namedColor(NamedColor::secondaryLabel), nullptr);
    statusRow->addWidget(m_status, 1);
    statusRow->addWidget(m_counter);
    progressColumn->addLayout(statusRow);
    column->addLayout(progressColumn);

    auto* buttons = new QHBoxLayout;
    m_start = new QPushButton;
    m_start->setDefault(true);
    connect(m_start, &QPushButton::clicked, this, &AutoSegueScanSheet::startScan);
    auto* close = new QPushButton(QStringLiteral("Close"));
    // Buttons in a QDialog are auto-default unless told otherwise. With this off, Return does not
    // press Close even when it has the focus; it goes to the default Start button.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a sheet made without a callback ignores the
        // click.
        if (m_dismiss) {
            m_dismiss();
        }
    });
    buttons->addWidget(m_start);
    buttons->addStretch(1);
    buttons->addWidget(close);
    column->addLayout(buttons);

    connect(&m_service, &LibraryMaintenanceService::countsChanged, this, &AutoSegueScanSheet::render);
    // The start button was made without a caption; this first pass gives it one and sets whether
    // it is enabled.
    render();
}

// Adds up both libraries, so a single item in either one is enough. While a scan runs the answer
// is false, whatever the counts.
bool AutoSegueScanSheet::canStartScan() const
{
    const qsizetype items = m_service.musicLibrary().songs().size() + m_service.imagingLibrary().items().size();
    return !m_progress.isScanning && items > 0;
}

void AutoSegueScanSheet::startScan()
{
    if (m_progress.isScanning) {
        return;
    }
    // A previous scan may still exist after it has finished. Dropping its connections to this
    // sheet keeps its late signals from calling follow() in the middle of the new scan.
    if (m_scan) {
        disconnect(m_scan, nullptr, this, nullptr);
    }
    m_scan = m_service.startAutomaticSegueScan();
    connect(m_scan, &AutoSegueScan::progressChanged, this, &AutoSegueScanSheet::follow);
    // Takes over the progress the scan already has, since anything it announced before the
    // connection was made went unheard.
    follow();
}

void AutoSegueScanSheet::follow()
{
    // The pointer turns null when the scan object is destroyed. The sheet then keeps showing the
    // last progress it copied.
    if (m_scan) {
        m_progress = m_scan->progress();
    }
    render();
}

void AutoSegueScanSheet::render()
{
    // The clamp keeps a fraction outside 0 to 1 within the bar's range, and rounding picks the
    // nearest step: 0.4567 gives 457, and 1.2 gives 1000.
    m_bar->setValue(int(std::lround(std::clamp(m_progress.progress, 0.0, 1.0) * kBarSteps)));
    m_status->setText(m_progress.statusText);
    m_counter->setText(QStringLiteral("%1 / %2").arg(m_progress.completedCount).arg(m_progress.scanCount));
    m_start->setText(m_progress.isScanning ? QStringLiteral("Scanning...") : QStringLiteral("Start Scan"));
    m_start->setEnabled(canStartScan());
}

void AutoSegueScanSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape would hide the sheet behind the presenter's back; "Close" is its way out.
    if (event->key() == Qt::Key_Escape) {
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace kestovane
