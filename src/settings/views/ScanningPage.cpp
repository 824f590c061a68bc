/*
 * Builds the Scan page's widgets once, in the constructor, and from then on only updates them.
 * Signals of the maintenance service and of the two import managers all lead to refresh(), which
 * works out a new ScanPageState and copies it into the widgets. Clicks go the other way, to the
 * service or to the two callbacks of the presenter. The placing of the two scan cards is separate:
 * layOutGrid() derives it from the page's width. The widgets must exist before the first
 * refresh(), which uses their pointers unchecked.
 */
#include "settings/views/ScanningPage.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SymbolIcons.h"
#include "maintenance/LibraryMaintenanceService.h"
#include "settings/views/SettingsRows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kestovane {
namespace {

using namespace SettingsRows;

// Handed to fontOf, which rounds them and sets them as pixel sizes.
constexpr double kCaptionPoints = 10;
constexpr double kSubheadlinePoints = 12;
constexpr double kHeadlinePoints = 13;

// A one-line caption in the secondary colour, cut short in the middle.
ElidedLabel* elidedCaption()
{
    auto* label = new ElidedLabel;
    label->setElideMode(Qt::ElideMiddle);
    label->setFont(fontOf(kCaptionPoints));
    colorText(label, NamedColor::secondaryLabel);
    return label;
}

// One item of the metrics row: a symbol in front of a caption; the label is handed back.
QWidget* metricItem(const QString& symbol, QLabel*& text, QLabel** icon = nullptr)
{
    auto* item = new QWidget;
    auto* layout = new QHBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel* symbolView = symbolLabel(symbol, 11, NamedColor::secondaryLabel);
    layout->addWidget(symbolView);
    // Starts empty; refresh() fills it through the pointer given back in text.
    text = textLabel({}, fontOf(kCaptionPoints), NamedColor::secondaryLabel);
    layout->addWidget(text);
    // Only a caller that changes the symbol later, like the kind item of the status card, passes a
    // place for it.
    if (icon) {
        *icon = symbolView;
    }
    return item;
}

QString runScanButtonLabel(LibraryMaintenanceScanKind kind)
{
    return kind == LibraryMaintenanceScanKind::seguePoints ? QStringLiteral("Run Segues") : QStringLiteral("Run Silence");
}

// Has to agree with the symbols ScanPageState::of chooses for the running kind, so that a card and
// the metrics row show the same symbol for the same scan.
QString kindSymbol(LibraryMaintenanceScanKind kind)
{
    return kind == LibraryMaintenanceScanKind::seguePoints ? QStringLiteral("flag.checkered") : QStringLiteral("waveform.path.ecg");
}

} // namespace

// The three services are kept as references and not owned, so they have to outlive the page. The
// page is the context of the connections, which therefore end with it.
ScanningPage::ScanningPage(LibraryMaintenanceService& maintenance, MusicLibraryManager& library, ImagingManager& imaging,
    std::function<void()> openSeguePointSetup, QWidget* parent)
    : QWidget(parent)
    , m_maintenance(maintenance)
    , m_library(library)
    , m_imaging(imaging)
    , m_openSeguePointSetup(std::move(openSeguePointSetup))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(18);
    column->addWidget(cardHeader(QStringLiteral("waveform.path.badge.magnifyingglass"), QStringLiteral("Scans")));
    column->addWidget(makeStatusCard());

    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(kGridSpacing);
    m_grid->setVerticalSpacing(kGridSpacing);
    // The returned panel is not needed here: makeScanCard also stores it in the card, and
    // layOutGrid() puts it into the grid.
    makeScanCard(m_silenceCard, LibraryMaintenanceScanKind::silence, QStringLiteral("Silence Trim"),
        QStringLiteral("Find usable starts and endings so playout skips absolute silence."));
    makeScanCard(m_segueCard, LibraryMaintenanceScanKind::seguePoints, QStringLiteral("Automatic Segue Points"),
        QStringLiteral("Analyze track endings and write tight default transition points."));
    column->addLayout(m_grid);

    column->addWidget(cardHeader(QStringLiteral("flag.checkered"), QStringLiteral("Custom Segue Editor")));
    column->addWidget(makeManualSegueCard());
    column->addStretch(1);

    // Every source leads to the same full refresh, so the order in which the signals arrive makes
    // no difference.
    connect(&m_maintenance, &LibraryMaintenanceService::maintenanceScanStateChanged, this, &ScanningPage::refresh);
    connect(&m_maintenance, &LibraryMaintenanceService::countsChanged, this, &ScanningPage::refresh);
    connect(&m_library, &MusicLibraryManager::isImportingChanged, this, &ScanningPage::refresh);
    connect(&m_imaging, &ImagingManager::isImportingChanged, this, &ScanningPage::refresh);
    // m_gridColumns is still 0 and matches neither layout, so this first call places the cards.
    // The width may not be final yet; resizeEvent() corrects the columns later.
    layOutGrid();
    // Fills the texts, icons and enabled states the builders left empty, without waiting for a
    // first signal.
    refresh();
}

// Builds the card with empty texts and keeps pointers to the parts refresh() changes. The card is
// returned without a parent; the layout it is added to gives it one, and the card in turn owns
// what its own layouts hold.
QWidget* ScanningPage::makeStatusCard()
{
    RoundedPanel* card = cardSurface(12);
    auto* rows = new QVBoxLayout(card);
    rows->setContentsMargins(14, 14, 14, 14);
    rows->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    // The invalid colour is only a placeholder; refresh() gives the tile its tint.
    m_statusIconTile = new RoundedPanel(QColor(), 8);
    m_statusIconTile->setFixedSize(42, 42);
    auto* tileLayout = new QVBoxLayout(m_statusIconTile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    m_statusIcon = new QLabel;
    m_statusIcon->setAlignment(Qt::AlignCenter);
    tileLayout->addWidget(m_statusIcon);
    header->addWidget(m_statusIconTile, 0, Qt::AlignTop);

    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(4);
    m_title = textLabel({}, fontOf(kHeadlinePoints, QFont::DemiBold), NamedColor::primaryLabel);
    titleBlock->addWidget(m_title);
    m_statusText = elidedCaption();
    titleBlock->addWidget(m_statusText);
    // The stretch gives the title block the spare width, which keeps the button at the right edge.
    header->addLayout(titleBlock, 1);

    m_runAll = new QPushButton(SymbolIcons::icon(QStringLiteral("play.fill"), namedColor(NamedColor::white)), QStringLiteral("Run All"));
    m_runAll->setObjectName(QStringLiteral("runAllButton"));
    m_runAll->setDefault(true);
    connect(m_runAll, &QPushButton::clicked, this, &ScanningPage::runAllMaintenanceScans);
    header->addWidget(m_runAll, 0, Qt::AlignTop);
    rows->addLayout(header);

    m_progress = new QProgressBar;
    // The bar takes whole numbers, so the run's fraction is shown in thousandths; refresh() does
    // the scaling and must keep to this range.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    rows->addWidget(m_progress);

    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(14);
    metrics->addWidget(metricItem(QStringLiteral("number"), m_progressText));
    // The item is kept besides its label so that refresh() can hide symbol and text together.
    m_skipped = metricItem(QStringLiteral("exclamationmark.triangle"), m_skippedText);
    metrics->addWidget(m_skipped);
    metrics->addWidget(metricItem(QStringLiteral("timer"), m_elapsedText));
    metrics->addWidget(metricItem(QStringLiteral("hourglass"), m_remainingText));
    // The symbol given here is a start value; refresh() replaces it through m_kindIcon when the
    // kind of scan is known.
    m_kind = metricItem(QStringLiteral("waveform.path.ecg"), m_kindText, &m_kindIcon);
    metrics->addWidget(m_kind);
    metrics->addStretch(1);
    rows->addLayout(metrics);

    // Two labels share the place of the detail line, because a title is cut to one line while a
    // summary wraps. refresh() shows at most one of them.
    m_detailTitle = elidedCaption();
    rows->addWidget(m_detailTitle);
    m_detailSummary = textLabel({}, fontOf(kCaptionPoints), NamedColor::secondaryLabel);
    m_detailSummary->setWordWrap(true);
    rows->addWidget(m_detailSummary);
    return card;
}

// Fills the given ScanCard in place, so showScanCard() can update the widgets later. The kind is
// stored with them because it decides the symbol of a card that is not complete.
QWidget* ScanningPage::makeScanCard(ScanCard& card, LibraryMaintenanceScanKind kind, const QString& title, const QString& description)
{
    card.kind = kind;
    card.panel = cardSurface(10);
    card.panel->setObjectName(kind == LibraryMaintenanceScanKind::silence ? QStringLiteral("silenceCard") : QStringLiteral("segueCard"));
    // No minimum width: the columns follow the page's width (layOutGrid), and a minimum would keep
    // the page from ever narrowing back to one column.
    auto* rows = new QVBoxLayout(card.panel);
    rows->setContentsMargins(14, 14, 14, 14);
    rows->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    card.statusIcon = new QLabel;
    card.statusIcon->setFixedWidth(20);
    card.statusIcon->setAlignment(Qt::AlignCenter);
    header->addWidget(card.statusIcon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(textLabel(title, fontOf(kSubheadlinePoints, QFont::DemiBold), NamedColor::primaryLabel));
    card.countText = textLabel({}, fontOf(kCaptionPoints), NamedColor::secondaryLabel);
    titles->addWidget(card.countText);
    header->addLayout(titles, 1);
    rows->addLayout(header);

    QLabel* text = textLabel(description, fontOf(kCaptionPoints), NamedColor::secondaryLabel);
    text->setWordWrap(true);
    rows->addWidget(text);

    card.button = new QPushButton(SymbolIcons::icon(QStringLiteral("play"), namedColor(NamedColor::primaryLabel)), runScanButtonLabel(kind));
    card.button->setObjectName(kind == LibraryMaintenanceScanKind::silence ? QStringLiteral("runSilenceButton") : QStringLiteral("runSeguesButton"));
    card.button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Copies the kind rather than holding on to the reference parameter card, so the click depends
    // on nothing but the page and the value.
    connect(card.button, &QPushButton::clicked, this, [this, kind] { runMaintenanceScan(kind); });
    rows->addWidget(card.button);
    // Takes up the extra height when the card beside it is taller, so the contents stay together
    // at the top.
    rows->addStretch(1);
    return card.panel;
}

// This card shows no state, so refresh() leaves it alone and no pointer to its widgets is kept.
QWidget* ScanningPage::makeManualSegueCard()
{
    RoundedPanel* card = cardSurface(12);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(textLabel(QStringLiteral("Manual Segue Points"), fontOf(kSubheadlinePoints, QFont::DemiBold), NamedColor::primaryLabel));
    QLabel* hint = textLabel(QStringLiteral("Use the waveform tail when you want to place a specific transition point by hand."),
        fontOf(kCaptionPoints), NamedColor::secondaryLabel);
    hint->setWordWrap(true);
    texts->addWidget(hint);
    row->addLayout(texts, 1);
    auto* open = new QPushButton(QStringLiteral("Open Setup"));
    open->setObjectName(QStringLiteral("openSetupButton"));
    connect(open, &QPushButton::clicked, this, &ScanningPage::openSeguePointSetup);
    auto* automatic = new QPushButton(QStringLiteral("Automatic Scan..."));
    automatic->setObjectName(QStringLiteral("automaticScanButton"));
    // The callback is looked up at the click and not copied here: setOpenAutomaticSegueScan() can
    // be called only after the constructor has built this card. Until then a click does nothing.
    connect(automatic, &QPushButton::clicked, this, [this] {
        if (m_openAutomaticSegueScan) {
            m_openAutomaticSegueScan();
        }
    });
    row->addWidget(automatic, 0, Qt::AlignVCenter);
    row->addWidget(open, 0, Qt::AlignVCenter);
    return card;
}

void ScanningPage::runAllMaintenanceScans()
{
    // All kinds go to the service in one call, as one request, rather than through
    // runMaintenanceScan() kind by kind.
    m_maintenance.runLibraryMaintenanceScans(allLibraryMaintenanceScanKinds());
}

void ScanningPage::runMaintenanceScan(LibraryMaintenanceScanKind kind)
{
    m_maintenance.runLibraryMaintenanceScans({kind});
}

void ScanningPage::openSeguePointSetup()
{
    // Calling an empty std::function throws, so a page built without the callback ignores the
    // click.
    if (m_openSeguePointSetup) {
        m_openSeguePointSetup();
    }
}

// Works everything out anew instead of tracking what changed. The result stays in m_shown, where
// shownState() reads it.
void ScanningPage::refresh()
{
    // An import in either library makes the page busy, which disables all three run buttons.
    const bool importing = m_library.isImporting() || m_imaging.isImporting();
    m_shown = ScanPageState::of(m_maintenance.maintenanceScanState(), m_maintenance.counts(), importing);

    const NamedColor iconColor = m_shown.running ? NamedColor::accent : NamedColor::secondaryLabel;
    m_statusIcon->setPixmap(SymbolIcons::pixmap(m_shown.iconSymbol, QSize(24, 24), namedColor(iconColor)));
    // The same colour as the icon at 12 % opacity, so icon and tile change together when a run
    // starts or ends.
    m_statusIconTile->setFill(namedColor(iconColor, 0.12));
    m_title->setText(m_shown.title);
    m_statusText->setText(m_shown.statusText);
    m_runAll->setEnabled(m_shown.runAllEnabled);
    // The cast cuts off decimals, so the half makes it round: 2/3 becomes 667 rather than 666. A
    // full run gives 1000.5, cut to 1000, the end of the bar's range.
    m_progress->setValue(int(m_shown.runFraction * 1000 + 0.5));
    m_progressText->setText(m_shown.progressText);
    m_skipped->setVisible(m_shown.skippedText.has_value());
    m_skippedText->setText(m_shown.skippedText.value_or(QString()));
    m_elapsedText->setText(m_shown.elapsedText);
    m_remainingText->setText(m_shown.remainingText);
    m_kind->setVisible(m_shown.kindText.has_value());
    // ScanPageState::of sets kindText and kindSymbol together, so testing the first covers the
    // second. Without a kind the old text and icon stay in place, but the item is hidden.
    if (m_shown.kindText) {
        m_kindText->setText(*m_shown.kindText);
        m_kindIcon->setPixmap(SymbolIcons::pixmap(*m_shown.kindSymbol, QSize(11, 11), namedColor(NamedColor::secondaryLabel)));
    }
    // With no detail both labels are hidden; otherwise detailIsTitle picks the one to show.
    m_detailTitle->setVisible(m_shown.detailText && m_shown.detailIsTitle);
    m_detailSummary->setVisible(m_shown.detailText && !m_shown.detailIsTitle);
    // The label not in use is emptied, so it holds no text from an earlier state.
    m_detailTitle->setText(m_shown.detailIsTitle ? m_shown.detailText.value_or(QString()) : QString());
    m_detailSummary->setText(m_shown.detailIsTitle ? QString() : m_shown.detailText.value_or(QString()));

    showScanCard(m_silenceCard, m_shown.silenceComplete, m_shown.silenceCountText, m_shown.runSilenceEnabled);
    showScanCard(m_segueCard, m_shown.seguePointsComplete, m_shown.segueCountText, m_shown.runSeguesEnabled);
}

// Completeness changes only the symbol and the outline. The button follows its own flag, so a
// finished scan can be run again while the page is not busy.
void ScanningPage::showScanCard(ScanCard& card, bool complete, const QString& countText, bool enabled)
{
    card.statusIcon->setPixmap(complete
            ? SymbolIcons::pixmap(QStringLiteral("checkmark.circle.fill"), QSize(16, 16), namedColor(NamedColor::green))
            : SymbolIcons::pixmap(kindSymbol(card.kind), QSize(16, 16), namedColor(NamedColor::accent)));
    card.panel->setOutline(complete ? namedColor(NamedColor::green, 0.28) : namedColor(NamedColor::white, 0.08));
    card.countText->setText(countText);
    card.button->setEnabled(enabled);
}

void ScanningPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutGrid();
}

// Places the two cards side by side or one below the other, depending on the width, and remembers
// the choice in m_gridColumns.
void ScanningPage::layOutGrid()
{
    const int available = width() - 2 * kPadding;
    // Two columns need 2 * 260 + 12 = 532 px inside the padding, that is a page of 580 px; at 579
    // px the cards stand in one column.
    const int columns = available >= 2 * kCardMinimumWidth + kGridSpacing ? 2 : 1;
    // Most steps of a resize keep the number of columns, and then the grid is left as it is.
    if (columns == m_gridColumns) {
        return;
    }
    m_gridColumns = columns;
    // Taking a panel out of the grid neither deletes it nor changes its parent; on the first call,
    // with the grid still empty, it does nothing. Without it a panel would be listed twice after
    // being added again.
    m_grid->removeWidget(m_silenceCard.panel);
    m_grid->removeWidget(m_segueCard.panel);
    m_grid->addWidget(m_silenceCard.panel, 0, 0);
    // Beside the silence card at row 0, column 1, or below it at row 1, column 0.
    m_grid->addWidget(m_segueCard.panel, columns == 2 ? 0 : 1, columns == 2 ? 1 : 0);
    // Set back to 0 for one column, since an empty column with a stretch would still claim its
    // share of the width.
    m_grid->setColumnStretch(1, columns == 2 ? 1 : 0);
    m_grid->setColumnStretch(0, 1);
}

} // namespace kestovane
