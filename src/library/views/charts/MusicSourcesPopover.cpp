/*
 * Draws the source rows, builds the popover that lists them and ties it to the button that opens
 * it. Clicks do not show or hide anything directly: they change the pane, whose musicSourceChanged
 * signal leads each button to syncPopover. That rebuilds the popover from the pane's state before
 * showing it, or hides it. When the popover disappears for any other reason, its hide event writes
 * this back to the pane, so both agree.
 */
#include "library/views/charts/MusicSourcesPopover.h"
#include "platform/foundation/CountedNoun.h"

#include "platform/views/ScreenFit.h"

#include "library/views/charts/MusicSourceTexts.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

QLabel* sectionTitle(const QString& text, QWidget* parent)
{
    return TypeScale::secondaryLabel(text, TypeScale::caption.weighted(QFont::DemiBold), parent);
}

// A known count of 0 is still shown as a count; only an unknown one falls back to the general
// text.
QString playlistSubtitle(const SpotifyPlaylistRecord& record)
{
    return record.trackCount ? countedNoun(*record.trackCount, QStringLiteral("track"), QStringLiteral("tracks")) : QStringLiteral("Spotify Playlist");
}

} // namespace

// The row keeps what it is given and has no setters, so a changed choice appears only once rebuild
// has made new rows.
MusicSourceRowButton::MusicSourceRowButton(
    const QString& symbol, const QString& title, const QString& subtitle, bool chosen, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_title(title)
    , m_subtitle(subtitle)
    , m_chosen(chosen)
{
    setCursor(Qt::PointingHandCursor);
    // The title is painted by hand and not set as the button's text, so assistive tools need it as
    // a name.
    setAccessibleName(title);
}

QSize MusicSourceRowButton::sizeHint() const
{
    // 28 is the popover's left and right margins of 14 each, which leaves a row 282 wide.
    return QSize(MusicSourcesPopover::kWidth - 28, 40);
}

void MusicSourceRowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    if (m_chosen) {
        QPainterPath ground;
        ground.addRoundedRect(bounds, 6, 6);
        painter.fillPath(ground, namedColor(NamedColor::accent, 0.1));
    }
    // In a row 40 high the inner area runs from 6 to 34 with its centre at 20. The symbol then
    // covers 12 to 28, the title 6 to 21 and the subtitle 21 to 34, so the two lines meet without
    // overlapping.
    const QRectF inner = bounds.adjusted(8, 6, -8, -6);
    const QRectF symbol(inner.left(), inner.center().y() - 8, 18, 16);
    SymbolIcons::paint(painter, symbol, m_symbol, namedColor(m_chosen ? NamedColor::accent : NamedColor::secondaryLabel));
    const double textLeft = symbol.right() + 9;
    // The check mark starts 14 before the right edge, so reserving 22 keeps a gap of 8 between it
    // and the text.
    const double textRight = inner.right() - (m_chosen ? 22 : 0);
    QFont titleFont = font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::Medium);
    QFont subtitleFont = font();
    subtitleFont.setPixelSize(TypeScale::caption2.pixelSize);
    const QRectF titleRect(textLeft, inner.top(), textRight - textLeft, inner.height() / 2 + 1);
    const QRectF subtitleRect(textLeft, inner.center().y() + 1, textRight - textLeft, inner.height() / 2 - 1);
    painter.setFont(titleFont);
    painter.setPen(namedColor(NamedColor::primaryLabel));
    // Shortened with the metrics of the very font it is drawn in; other metrics could cut too
    // early or let the text run out of its rectangle.
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(titleFont).elidedText(m_title, Qt::ElideRight, titleRect.width()));
    painter.setFont(subtitleFont);
    painter.setPen(namedColor(NamedColor::secondaryLabel));
    painter.drawText(subtitleRect, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(subtitleFont).elidedText(m_subtitle, Qt::ElideRight, subtitleRect.width()));
    if (m_chosen) {
        SymbolIcons::paint(painter, QRectF(inner.right() - 14, inner.center().y() - 6, 12, 12), QStringLiteral("checkmark"),
            namedColor(NamedColor::accent));
    }
}

// The popup window type makes Qt close the popover on a click outside it, which reaches the pane
// through hideEvent. The outer layout and m_content stay for the popover's lifetime; rebuild
// replaces only what is inside m_column.
MusicSourcesPopover::MusicSourcesPopover(LibraryPaneModel& pane, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_pane(pane)
{
    setFixedWidth(kWidth);
    setFrameShape(QFrame::StyledPanel);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(14, 14, 14, 14);
    m_column->setSpacing(12);
    rebuild();
}

void MusicSourcesPopover::rebuild()
{
    // Deleting the items, nested layouts included, does not delete the widgets they placed. Those
    // belong to m_content and go in the next step.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        delete item;
    }
    // Direct children only, because each takes its own children with it; a recursive list would
    // delete those twice. The widgets go at once, so none of them may be handling an event now.
    // syncPopover keeps to this by rebuilding only while the popover is hidden.
    qDeleteAll(m_content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    m_rows.clear();
    auto* header = new QWidget(m_content);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(header);
    icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("square.grid.2x2"), QSize(14, 14), namedColor(NamedColor::primaryLabel),
        devicePixelRatioF()));
    headerRow->addWidget(icon);
    headerRow->addWidget(TypeScale::label(QStringLiteral("Music Sources"), TypeScale::headline, header));
    headerRow->addStretch(1);
    m_headerAdd = new QToolButton(header);
    m_headerAdd->setAutoRaise(true);
    m_headerAdd->setIcon(SymbolIcons::icon(QStringLiteral("link.badge.plus"), namedColor(NamedColor::accent)));
    m_headerAdd->setToolTip(QStringLiteral("Add Spotify playlist"));
    connect(m_headerAdd, &QToolButton::clicked, &m_pane, &LibraryPaneModel::openSpotifyPlaylistImporter);
    headerRow->addWidget(m_headerAdd);
    m_column->addWidget(header);

    // A chosen playlist takes precedence over the selected chart, so a chart and a playlist are
    // not checked together.
    const bool playlistChosen = m_pane.selectedSpotifyPlaylistID().has_value();
    auto* charts = new QVBoxLayout();
    charts->setSpacing(6);
    charts->addWidget(sectionTitle(QStringLiteral("Charts"), m_content));
    for (MusicChartKind kind : allMusicChartKinds()) {
        const bool chosen = !playlistChosen && m_pane.selectedMusicChart() == kind;
        auto* row = new MusicSourceRowButton(chartSymbol(kind), title(kind), chartSubtitle(kind), chosen, m_content);
        connect(row, &QAbstractButton::clicked, &m_pane, [this, kind] { m_pane.selectMusicChart(kind); });
        charts->addWidget(row);
        // Collected in display order, charts first and then playlists, for rows().
        m_rows.append(row);
    }
    m_column->addLayout(charts);
    m_column->addWidget(makeDivider(m_content));

    auto* playlists = new QVBoxLayout();
    playlists->setSpacing(6);
    playlists->addWidget(sectionTitle(QStringLiteral("Spotify Playlists"), m_content));
    const QList<SpotifyPlaylistRecord>& records = m_pane.chartStore().spotifyPlaylists();
    // Stays null when there are saved playlists; the header's button is then the one way to add
    // another.
    m_emptyAdd = nullptr;
    if (records.isEmpty()) {
        auto* add = new QPushButton(SymbolIcons::icon(QStringLiteral("link.badge.plus"), namedColor(NamedColor::accent)),
            QStringLiteral("Add Playlist by Link..."), m_content);
        add->setFlat(true);
        add->setStyleSheet(QStringLiteral("text-align: left; padding: 4px 6px;"));
        connect(add, &QPushButton::clicked, &m_pane, &LibraryPaneModel::openSpotifyPlaylistImporter);
        playlists->addWidget(add);
        m_emptyAdd = add;
    }
    for (const SpotifyPlaylistRecord& record : records) {
        const bool chosen = m_pane.selectedSpotifyPlaylistID() == record.id;
        auto* row = new MusicSourceRowButton(QString::fromLatin1(kPlaylistSymbol), record.title, playlistSubtitle(record), chosen, m_content);
        // The record is captured by value, because the store's list may change between building
        // the row and the click.
        connect(row, &QAbstractButton::clicked, &m_pane, [this, record] { m_pane.selectSpotifyPlaylist(record); });
        playlists->addWidget(row);
        m_rows.append(row);
    }
    m_column->addLayout(playlists);
    // The width is fixed, so this fits the height to the new number of rows.
    adjustSize();
}

QList<MusicSourceRowButton*> MusicSourcesPopover::rows() const
{
    return m_rows;
}

// Runs however the popover was closed, by syncPopover or by a click elsewhere. Without it the pane
// would still count the picker as shown, and the next click on the button would ask to close it.
void MusicSourcesPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    m_pane.setShowMusicSourcePicker(false);
}

MusicSourcesButton::MusicSourcesButton(LibraryPaneModel& pane, bool borderless, QWidget* parent)
    : QToolButton(parent)
    , m_pane(pane)
{
    setText(QStringLiteral("Sources"));
    setIcon(SymbolIcons::icon(QStringLiteral("square.grid.2x2"), namedColor(NamedColor::secondaryLabel)));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setToolTip(QStringLiteral("Charts and Spotify playlists"));
    setAutoRaise(borderless);
    // The button owns the popover as its child, though the popup flag makes it a window of its
    // own.
    m_popover = new MusicSourcesPopover(pane, this);
    connect(this, &QToolButton::clicked, this, [this] {
        // Several buttons can watch the same pane, so m_opened records that this one was clicked.
        // It must be set before the pane is told, since the signal may arrive within that call and
        // syncPopover reads it.
        m_opened = !m_pane.showMusicSourcePicker;
        m_pane.setShowMusicSourcePicker(m_opened);
    });
    connect(&pane, &LibraryPaneModel::musicSourceChanged, this, &MusicSourcesButton::syncPopover);
}

// Runs for each change of the pane's source state, not only for opening and closing. A popover
// that is already visible is left as it is, and a button that was not clicked does not show its
// own.
void MusicSourcesButton::syncPopover()
{
    if (!m_pane.showMusicSourcePicker) {
        m_opened = false;
        m_popover->hide();
        return;
    }
    if (m_opened && !m_popover->isVisible()) {
        // Comes before the placement, which needs the size hint of the new rows.
        m_popover->rebuild();
        // Placed under the button, and kept within the screen when the button is near its edge.
        const QRect below(mapToGlobal(QPoint(0, height() + 2)), m_popover->sizeHint().expandedTo(m_popover->minimumSize()));
        m_popover->move(ScreenFit::fitted(below, ScreenFit::availableArea(*this)).topLeft());
        m_popover->show();
    }
}

} // namespace kestovane
