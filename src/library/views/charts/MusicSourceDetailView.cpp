/*
 * Shows one music source as a searchable list and turns clicks, drags and context menus on its
 * rows into calls on the pane model. The pane holds the source, the filter and the selection: its
 * signals lead to syncHeader and syncBody, which copy its state into the widgets, and the header's
 * controls write straight back to it. Mouse input reaches the view through an event filter on the
 * list's viewport, because the list itself neither selects nor takes focus. The source is
 * refreshed when the view is shown or when another page comes up, except on the no-match page.
 */
#include "library/views/charts/MusicSourceDetailView.h"

#include "library/views/charts/ChartArtworkCell.h"
#include "library/views/charts/MusicSourceRowDelegate.h"
#include "library/views/charts/MusicSourceTrackModel.h"
#include "library/views/charts/MusicSourcesPopover.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "platform/views/FocusChange.h"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

QToolButton* symbolButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbol, namedColor(NamedColor::secondaryLabel)));
    button->setToolTip(help);
    return button;
}

// Plain widgets paint their background from the Window role and a list's viewport from Base, so
// both are set and one helper serves either. Without the auto-fill flag a plain child widget would
// let its parent show through.
void fill(QWidget* widget, NamedColor color)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, namedColor(color));
    palette.setColor(QPalette::Base, namedColor(color));
    widget->setPalette(palette);
}

// The column titles, laid out as the rows are.
class MusicSourceColumnHeader final : public QWidget {
public:
    explicit MusicSourceColumnHeader(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(TypeScale::caption.pixelSize + 16 + 4);
        fill(this, NamedColor::controlBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFont font = TypeScale::font(TypeScale::caption.weighted(QFont::DemiBold), this->font());
        painter.setFont(font);
        painter.setPen(namedColor(NamedColor::secondaryLabel));
        // The list below keeps its scroll bar on: the titles stand over the rows, not over the bar.
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        // The same layout function and song width as in the row delegate, read at each paint, keep
        // the titles over their columns; the inset of 6 below matches the rows' side padding.
        const MusicSourceColumns columns
            = MusicSourceColumns::layout(QRectF(rect().adjusted(0, 0, -scrollBar, 0)), MusicSourceColumns::songWidth());
        const auto title = [&painter](const QRectF& cell, const QString& text, Qt::Alignment alignment) {
            painter.drawText(cell.adjusted(6, 0, -6, 0), int(alignment | Qt::AlignVCenter), text);
        };
        title(columns.rank, QStringLiteral("#"), Qt::AlignRight);
        title(columns.song, QStringLiteral("Song"), Qt::AlignLeft);
        title(columns.album, QStringLiteral("Album"), Qt::AlignLeft);
        title(columns.source, QStringLiteral("Source"), Qt::AlignLeft);
        title(columns.duration, QStringLiteral("Duration"), Qt::AlignRight);
    }
};

} // namespace

// The order matters: syncHeader also writes to the labels of the empty page, and syncBody chooses
// among the finished pages, so both run last. Neither can start a refresh here, since the view is
// not yet visible.
MusicSourceDetailView::MusicSourceDetailView(LibraryPaneModel& pane, ContextMenuFactory songMenu, QWidget* parent)
    : QWidget(parent)
    , m_pane(pane)
    , m_songMenu(std::move(songMenu))
    , m_runDrag([](std::unique_ptr<QMimeData> data, QWidget* source) {
        auto* drag = new QDrag(source);
        // The drag takes ownership of the data, hence the release. The exec call returns only when
        // the drag has ended.
        drag->setMimeData(data.release());
        drag->exec(Qt::CopyAction);
    })
{
    fill(this, NamedColor::panelBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeDivider(this));
    column->addWidget(makeColumnHeader());
    column->addWidget(makeDivider(this));

    m_body = new QStackedWidget(this);
    m_emptyPage = makeMessage(m_emptySymbol, m_emptyText);
    m_noMatchPage = makeMessage(m_noMatchSymbol, m_noMatchText);
    // The no-match page never changes, so it is filled once here; the empty page depends on the
    // source and is filled by syncHeader.
    m_noMatchSymbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("magnifyingglass"), QSize(28, 28),
        namedColor(NamedColor::secondaryLabel), devicePixelRatioF()));
    m_noMatchText->setText(QStringLiteral("No source matches."));
    m_model = new MusicSourceTrackModel(pane, this);
    m_delegate = new MusicSourceRowDelegate(this);
    m_delegate->setChartArtworkPainter([](QPainter& painter, const QRectF& rect, const QModelIndex& index) {
        const QImage image = index.data(MusicSourceTrackModel::ChartArtworkRole).value<QImage>();
        // A null image from the model means that no artwork is at hand, and it is passed on as
        // nothing so that the placeholder is drawn.
        ChartArtworkCell::paint(painter, rect, image.isNull() ? std::nullopt : std::optional<QImage>(image));
    });
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The list may measure one row for all, which holds because the delegate gives each row the
    // same height.
    m_list->setUniformItemSizes(true);
    // Highlighting comes from the tint the model reports for a row, so a selection of the list's
    // own would be a second, competing state.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // The column header always subtracts the width of the bar, so the bar has to stay even when
    // the rows fit.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fill(m_list->viewport(), NamedColor::panelBackground);
    // Mouse and context menu events of a scroll area arrive at its viewport, not at the list.
    m_list->viewport()->installEventFilter(this);
    m_body->addWidget(m_emptyPage);
    m_body->addWidget(m_noMatchPage);
    m_body->addWidget(m_list);
    column->addWidget(m_body, 1);

    connect(&pane, &LibraryPaneModel::musicSourceChanged, this, &MusicSourceDetailView::syncHeader);
    connect(&pane, &LibraryPaneModel::musicSourceRowsChanged, this, &MusicSourceDetailView::syncBody);
    connect(&pane, &LibraryPaneModel::musicSourceRowsChanged, this, &MusicSourceDetailView::syncHeader);
    // Text typed here comes back through this signal. Setting it again would throw the cursor to
    // the end, so only a different text, such as one cleared elsewhere, is written.
    connect(&pane, &LibraryPaneModel::filtersChanged, this, [this] {
        if (m_search->text() != m_pane.searchText()) {
            m_search->setText(m_pane.searchText());
        }
    });
    syncHeader();
    syncBody();
}

QWidget* MusicSourceDetailView::makeHeader()
{
    auto* bar = new QWidget(this);
    fill(bar, NamedColor::appBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    m_back = symbolButton(QStringLiteral("chevron.left"), QStringLiteral("Back to music library"), bar);
    connect(m_back, &QToolButton::clicked, &m_pane, &LibraryPaneModel::returnToMusicLibrary);
    row->addWidget(m_back);
    m_titleIcon = new QLabel(bar);
    row->addWidget(m_titleIcon);
    m_title = TypeScale::label(QString(), TextStyle{12, QFont::DemiBold}, bar);
    row->addWidget(m_title);
    row->addStretch(1);
    m_search = new QLineEdit(bar);
    m_search->setPlaceholderText(QStringLiteral("Search source..."));
    m_search->setFixedWidth(kSearchWidth);
    m_search->setText(m_pane.searchText());
    // textEdited fires for the user's edits only, so the setText calls that follow the pane do not
    // echo back to it.
    connect(m_search, &QLineEdit::textEdited, &m_pane, &LibraryPaneModel::setSearchText);
    m_search->installEventFilter(this);
    row->addWidget(m_search);
    m_include = new QCheckBox(QStringLiteral("Include songs not in library"), bar);
    m_include->setFont(TypeScale::font(TypeScale::caption, m_include->font()));
    m_include->setChecked(m_pane.includeUnmatchedMusicSourceTracks());
    // toggled also fires when syncHeader changes the box, but then it hands the pane the value the
    // pane already holds.
    connect(m_include, &QCheckBox::toggled, &m_pane, &LibraryPaneModel::setIncludeUnmatchedMusicSourceTracks);
    row->addWidget(m_include);
    m_sources = new MusicSourcesButton(m_pane, true, bar);
    row->addWidget(m_sources);
    m_status = TypeScale::secondaryLabel(QString(), TypeScale::caption, bar);
    row->addWidget(m_status);
    m_remove = symbolButton(QStringLiteral("trash"), QStringLiteral("Remove current playlist"), bar);
    m_remove->setIcon(SymbolIcons::icon(QStringLiteral("trash"), namedColor(NamedColor::red)));
    connect(m_remove, &QToolButton::clicked, this, [this] {
        // The playlist shown when the header was last synced; no confirmation is asked.
        if (m_headerPlaylistID) {
            m_pane.removeCurrentPlaylistSource(*m_headerPlaylistID);
        }
    });
    row->addWidget(m_remove);
    m_add = symbolButton(QStringLiteral("link.badge.plus"), QStringLiteral("Add Spotify playlist"), bar);
    connect(m_add, &QToolButton::clicked, &m_pane, &LibraryPaneModel::openSpotifyPlaylistImporter);
    row->addWidget(m_add);
    m_refresh = symbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh source"), bar);
    // The lambda passes true itself; a direct connection would hand over the checked state carried
    // by clicked.
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_pane.refreshCurrentMusicSource(true); });
    row->addWidget(m_refresh);
    return bar;
}

QWidget* MusicSourceDetailView::makeColumnHeader()
{
    return new MusicSourceColumnHeader(this);
}

// Builds a page with a symbol above wrapped text, centred by the equal stretches around them. The
// two labels are handed back through the reference parameters, so that the caller can fill them
// later.
QWidget* MusicSourceDetailView::makeMessage(QLabel*& symbol, QLabel*& text)
{
    auto* page = new QWidget(this);
    fill(page, NamedColor::panelBackground);
    auto* column = new QVBoxLayout(page);
    column->setSpacing(8);
    column->addStretch(1);
    symbol = new QLabel(page);
    symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(symbol);
    text = TypeScale::secondaryLabel(QString(), TypeScale::callout, page);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    column->addStretch(1);
    return page;
}

void MusicSourceDetailView::syncHeader()
{
    const QString symbol = m_pane.currentMusicSourceSymbol();
    m_titleIcon->setPixmap(SymbolIcons::pixmap(symbol, QSize(14, 14), namedColor(NamedColor::primaryLabel), devicePixelRatioF()));
    m_title->setText(m_pane.currentMusicSourceTitle());
    m_status->setText(m_pane.musicSourceStatusText());
    m_include->setChecked(m_pane.includeUnmatchedMusicSourceTracks());
    // One reading decides both whether the button is visible and which playlist it removes, so a
    // click acts on the playlist last shown here even if the pane has moved on.
    m_headerPlaylistID = m_pane.selectedSpotifyPlaylistID();
    m_remove->setVisible(m_headerPlaylistID.has_value());
    m_emptySymbol->setPixmap(SymbolIcons::pixmap(symbol, QSize(30, 30), namedColor(NamedColor::secondaryLabel), devicePixelRatioF()));
    m_emptyText->setText(m_pane.musicSourceEmptyText());
}

// Tells a source without tracks from a filter that hides them all: 0 tracks give the empty page,
// 50 tracks with 0 filtered rows the no-match page, anything else the list.
void MusicSourceDetailView::syncBody()
{
    QWidget* page = m_list;
    if (m_pane.musicSourceTracks().isEmpty()) {
        page = m_emptyPage;
    } else if (m_pane.filteredMusicSourceRows().isEmpty()) {
        page = m_noMatchPage;
    }
    // Compared before the switch, while the old page is still current. If the refresh below leads
    // back into this method with the same page, nothing has changed and no second refresh follows.
    const bool cameOnScreen = m_body->currentWidget() != page && page != m_noMatchPage;
    m_body->setCurrentWidget(page);
    if (cameOnScreen && isVisible()) {
        m_pane.refreshMusicSourceIfNeeded();
    }
}

QString MusicSourceDetailView::bodyState() const
{
    if (m_body->currentWidget() == m_emptyPage) {
        return QStringLiteral("empty");
    }
    return m_body->currentWidget() == m_noMatchPage ? QStringLiteral("noMatch") : QStringLiteral("list");
}

QString MusicSourceDetailView::bodyMessage() const
{
    if (m_body->currentWidget() == m_emptyPage) {
        return m_emptyText->text();
    }
    return m_body->currentWidget() == m_noMatchPage ? m_noMatchText->text() : QString();
}

// Syncs again because the view can have been hidden since the last change, and because the pixmaps
// depend on the device pixel ratio of the screen it now stands on. The page must be settled before
// bodyState is asked.
void MusicSourceDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    syncHeader();
    syncBody();
    if (bodyState() != QStringLiteral("noMatch")) {
        m_pane.refreshMusicSourceIfNeeded();
    }
}

bool MusicSourceDetailView::eventFilter(QObject* watched, QEvent* event)
{
    // This branch comes first because the search field is watched before the list exists, and its
    // events must not reach the m_list access below. Returning false lets the field handle them as
    // usual.
    if (watched == m_search) {
        if (const std::optional<bool> focused = focusChange(event)) {
            m_pane.setSearchFocused(*focused);
        }
        return false;
    }
    if (watched != m_list->viewport()) {
        return false;
    }
    // Below the last row indexAt gives an invalid index with row -1, so callers test the result
    // for null.
    const auto rowAt = [this](const QPoint& position) { return m_model->rowAt(m_list->indexAt(position).row()); };
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const LibraryPaneModel::MusicSourceRow* row = rowAt(mouse->position().toPoint());
            // The track is copied rather than pointed to, since the rows can change between the
            // press and the drag.
            m_pressedTrack = row ? std::optional<MusicChartTrack>(row->track) : std::nullopt;
            m_pressPosition = mouse->position().toPoint();
            if (row) {
                m_pane.selectMusicSourceTrack(row->track);
            } else {
                m_pane.leaveSearchField();
            }
            // The list refuses focus, so the view takes it itself and draws it away from the
            // search field.
            setFocus(Qt::MouseFocusReason);
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (m_pressedTrack && mouse->buttons().testFlag(Qt::LeftButton)
            && (mouse->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            // The press is cleared before the drag runs, because the drag spins its own event loop
            // and further moves must not start a second one. A track without drag data uses up the
            // press too.
            const MusicChartTrack track = *std::exchange(m_pressedTrack, std::nullopt);
            if (std::unique_ptr<QMimeData> data = m_pane.musicSourceDragMimeData(track)) {
                m_runDrag(std::move(data), m_list);
            }
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        m_pressedTrack.reset();
    } else if (event->type() == QEvent::ContextMenu) {
        auto* context = static_cast<QContextMenuEvent*>(event);
        const LibraryPaneModel::MusicSourceRow* row = rowAt(context->pos());
        if (row && row->song && m_songMenu) {
            QMenu* menu = m_songMenu(*row->song, this);
            // popup returns at once, so the menu has to outlive this call and deletes itself when
            // it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(context->globalPos());
        }
        // The event is consumed even where no menu opens, as on a row without a library song.
        return true;
    }
    return false;
}

} // namespace kestovane
