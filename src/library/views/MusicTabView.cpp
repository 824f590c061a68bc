/*
 * Shows the music library as a song table with search, sorting and folder bars or, in charts mode,
 * a source page in its place, with a preview card below. Input goes to the pane model, and the
 * pane's signals come back to set the controls, so the choices live in the pane and not in the
 * widgets. An event filter on the search field and the table's viewport turns focus changes,
 * presses and drags into pane calls. The Space and arrow interceptors are tied to the host window
 * while the tab is visible and released when it hides.
 */
#include "library/views/MusicTabView.h"
#include "platform/views/ShownAsWritten.h"
#include "platform/views/SlideInReveal.h"

#include "library/views/CustomFolderBarView.h"
#include "library/views/charts/MusicSourceDetailView.h"
#include "library/views/charts/MusicSourcesPopover.h"
#include "platform/views/SelectedRowScroller.h"
#include "library/views/SelectionActionBarView.h"
#include "library/views/SongRowDelegate.h"
#include "library/views/SongTableModel.h"
#include "library/LibraryText.h"
#include "library/VisibleSongQuery.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/Divider.h"
#include "platform/views/KeyInterceptors.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/FocusChange.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestovane {
namespace {

constexpr int kSongColumnMinimum = 320;
const QString kMusicRowWidthKey = QStringLiteral("appearanceMusicLibraryRowWidth");

// The Display page's row width, never narrower than the column's own minimum.
int songColumnWidth()
{
    // A stored 250.4 rounds to 250 and gives 320; a stored 400.6 gives 401.
    return std::max(kSongColumnMinimum, int(std::lround(UserDefaults::standard().doubleForKey(kMusicRowWidthKey))));
}

QIcon symbol(const QString& name, NamedColor color = NamedColor::secondaryLabel)
{
    return SymbolIcons::icon(name, namedColor(color));
}

QString songTableHeaderStyle(bool compact)
{
    // The first arg() call fills %1 to %3 in one pass and the second fills %4, the lowest marker
    // left. The two label colours are written with their alpha, which a plain name() would drop.
    return QStringLiteral("QHeaderView::section { background: %1; color: %2; padding: %4px 6px; border: none; "
                          "border-bottom: 1px solid %3; font-size: 11px; font-weight: 600; }")
        .arg(namedColor(NamedColor::controlBackground).name(), namedColor(NamedColor::secondaryLabel).name(QColor::HexArgb),
            namedColor(NamedColor::tertiaryLabel, 0.5).name(QColor::HexArgb))
        .arg(compact ? 2 : 8);
}

} // namespace

MusicTabView::MusicTabView(LibraryPaneModel& pane, QWidget* parent)
    : QWidget(parent)
    , m_pane(pane)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Library mode shows the song table with its bars; charts mode the chosen source in its place.
    m_pages = new QStackedWidget(this);
    m_libraryPage = new QWidget(m_pages);
    auto* column = new QVBoxLayout(m_libraryPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeToolbar());
    m_folderBar = new CustomFolderBarView(pane, this);
    column->addWidget(m_folderBar);
    m_selectionBar = new SelectionActionBarView(pane, this);
    column->addWidget(m_selectionBar);

    m_model = new SongTableModel(pane, this);
    m_table = new QTableView(this);
    m_table->setModel(m_model);
    // The view does not take ownership of a delegate, so the table is given as its parent.
    m_table->setItemDelegate(new SongRowDelegate(m_table));
    // The selection lives in the pane, so the table's own is off; clicks reach the pane through
    // eventFilter().
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setDragEnabled(true);
    m_table->setDragDropMode(QAbstractItemView::DragOnly);
    // The drag object takes over the mime data, hence the release(). exec() returns once the drag
    // has ended, so whatever starts a drag must have its own state settled beforehand.
    m_runDrag = [](std::unique_ptr<QMimeData> data, QWidget* source) {
        auto* drag = new QDrag(source);
        drag->setMimeData(data.release());
        drag->exec(Qt::CopyAction);
    };
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(SongRowDelegate::kRowHeight);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setSectionResizeMode(SongTableModel::songColumn, QHeaderView::Fixed);
    // Album and genre share the width that the two fixed columns leave.
    header->setSectionResizeMode(SongTableModel::albumColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(SongTableModel::genreColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(SongTableModel::durationColumn, QHeaderView::Fixed);
    header->resizeSection(SongTableModel::songColumn, songColumnWidth());
    // A changed setting is read through songColumnWidth() again, so it is held to the same minimum
    // as at the start.
    UserDefaults::standard().observe(kMusicRowWidthKey, header,
        [header] { header->resizeSection(SongTableModel::songColumn, songColumnWidth()); });
    header->resizeSection(SongTableModel::durationColumn, 88);
    // This minimum holds for the stretched columns too. With the song column at 320, the four
    // columns set up here need 320 + 3 × 88 = 584 pixels; in a narrower viewport the table scrolls
    // sideways.
    header->setMinimumSectionSize(88);
    header->setStyleSheet(songTableHeaderStyle(false));
    // Called after the header style and the row height are set, because both enter the minimum
    // height.
    holdLeastRows();
    QPalette palette = m_table->palette();
    palette.setColor(QPalette::Base, namedColor(NamedColor::panelBackground));
    m_table->setPalette(palette);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (const auto option = SongTableModel::sortOption(SongTableModel::Column(section))) {
            m_pane.selectSortOption(*option);
        }
    });
    // Mouse and context menu events arrive at the viewport of a scroll area, not at the table
    // itself, so the filter has to sit there.
    m_table->viewport()->installEventFilter(this);
    column->addWidget(m_table, 1);
    m_pages->addWidget(m_libraryPage);
    // The charts page borrows makeContextMenu(), so a song offers the same actions in both modes.
    m_sourceView = new MusicSourceDetailView(pane, [this](const Song& song, QWidget* parent) { return makeContextMenu(song, parent); }, m_pages);
    m_pages->addWidget(m_sourceView);
    outer->addWidget(m_pages, 1);
    connect(&pane, &LibraryPaneModel::musicModeChanged, this, &MusicTabView::syncMode);
    // The signal reports later changes only; this call picks the page for the mode the pane is
    // already in.
    syncMode();
    m_previewDivider = makeDivider(this);
    outer->addWidget(m_previewDivider);
    m_previewCard = new LibraryPreviewStatusOverlay(this);
    connect(m_previewCard, &LibraryPreviewStatusOverlay::primaryTriggered, &m_pane, &LibraryPaneModel::togglePreviewMode);
    connect(m_previewCard, &LibraryPreviewStatusOverlay::secondaryTriggered, &m_pane, &LibraryPaneModel::addSelectedSongsToLog);
    outer->addWidget(m_previewCard);
    // Hidden before the reveal is made; syncPreviewCard() below then brings the card to the pane's
    // present state.
    m_previewCard->hide();
    m_previewReveal = new SlideInReveal(m_previewCard, m_pane.clock(), this);
    connect(&m_pane, &LibraryPaneModel::previewModeChanged, this, &MusicTabView::syncPreviewCard);
    connect(&m_pane, &LibraryPaneModel::selectionChanged, this, &MusicTabView::syncPreviewCard);
    syncPreviewCard();
    auto* scroller = new SelectedRowScroller(
        m_table,
        [this] {
            const std::optional<QUuid>& id = m_pane.selectedSongID();
            // Gives -1 when no song is selected, and also when the selected song is hidden by the
            // filter.
            return id ? int(m_pane.visibleSongIDs().indexOf(*id)) : -1;
        },
        this);
    // Queued: the table model takes the same signals and must have its rows first.
    connect(&m_pane, &LibraryPaneModel::selectionChanged, scroller, &SelectedRowScroller::selectionChanged, Qt::QueuedConnection);
    connect(&m_pane, &LibraryPaneModel::visibleSongIDsChanged, scroller, &SelectedRowScroller::rowsChanged, Qt::QueuedConnection);

    m_space = new SpaceKeyInterceptor(this);
    m_space->onSpace = [this] { m_pane.togglePreviewMode(); };
    m_arrows = new ArrowKeyInterceptor(this);
    m_arrows->onUpArrow = [this] { m_pane.moveMusicSelection(-1); };
    m_arrows->onDownArrow = [this] { m_pane.moveMusicSelection(1); };
    // Return is the main key and Enter the one on the keypad, so both are bound. They work while
    // the focus is within this tab, which is why a click on the table moves the focus here.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* add = new QShortcut(keys, this);
        add->setContext(Qt::WidgetWithChildrenShortcut);
        connect(add, &QShortcut::activated, this, [this] { m_pane.addSelectedSongsToLog(); });
    }

    connect(&pane, &LibraryPaneModel::filtersChanged, this, &MusicTabView::syncToolbar);
    connect(&pane, &LibraryPaneModel::libraryIndexChanged, this, &MusicTabView::syncRecentButton);
    connect(&pane, &LibraryPaneModel::searchFocusChanged, this, [this] {
        m_space->isSearchFocused = m_pane.isSearchFocused();
        m_arrows->isSearchFocused = m_pane.isSearchFocused();
        // The field's own focus changes also arrive here by way of eventFilter() and the pane. The
        // hasFocus() test keeps such a round from setting the focus a second time. Losing the
        // focus is not pushed to the field.
        if (m_pane.isSearchFocused() && !m_search->hasFocus()) {
            m_search->setFocus(Qt::ShortcutFocusReason);
        }
    });
    connect(&pane, &LibraryPaneModel::keyboardActiveChanged, this, [this] {
        m_space->isEnabled = m_pane.isKeyboardActive();
        m_arrows->isEnabled = m_pane.isKeyboardActive();
    });
    connect(&pane, &LibraryPaneModel::hostWindowChanged, this, [this] {
        // The host window can change while the tab is hidden. It must not catch keys then, so the
        // interceptors get null until showEvent() gives them the window.
        m_space->setWindow(isVisible() ? m_pane.hostWindow() : nullptr);
        m_arrows->setWindow(isVisible() ? m_pane.hostWindow() : nullptr);
    });
    // Starting values, since the handlers above run on later changes only.
    m_space->isEnabled = pane.isKeyboardActive();
    m_arrows->isEnabled = pane.isKeyboardActive();
    syncToolbar();
}

QWidget* MusicTabView::makeToolbar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    m_toolbarRow = row;
    row->setContentsMargins(10, 8, 10, 8);
    m_search = new QLineEdit(bar);
    m_search->setPlaceholderText(QStringLiteral("Search title, artist... (Ctrl+F)"));
    m_search->setClearButtonEnabled(true);
    // textEdited comes from the user's edits and not from setText(), so syncToolbar() can write
    // the field without calling back into the pane.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) { m_pane.setSearchText(text); });
    m_search->installEventFilter(this);
    // At the narrowest column the search keeps room to type in; the two menus give way first,
    // down to a width that still shows their choice.
    m_search->setMinimumWidth(kSearchMinimumWidth);
    row->addWidget(m_search, 1);

    m_genre = new QComboBox(bar);
    m_genre->setMinimumWidth(100);
    m_genre->setMaximumWidth(180);
    // Sizes the menu by a minimum content length instead of its longest entry, so that it can
    // shrink in a narrow toolbar.
    m_genre->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    for (GenreCategory genre : allGenreCategories()) {
        // The genre's value travels as item data. The choice handler and findData() in
        // syncToolbar() both use it, so the order of the entries is free.
        m_genre->addItem(title(genre), int(genre));
    }
    // activated is sent for a choice by the user, not for setCurrentIndex(), so syncing the
    // toolbar does not set the pane again.
    connect(m_genre, &QComboBox::activated, this, [this](int index) {
        m_pane.setSelectedGenre(GenreCategory(m_genre->itemData(index).toInt()));
    });
    row->addWidget(m_genre);

    m_sort = new QComboBox(bar);
    m_sort->setMinimumWidth(90);
    m_sort->setMaximumWidth(140);
    m_sort->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Matched to allLibrarySortOptions() by position: the order must agree, and an option added
    // there needs a label here, or at() runs past the end.
    const QStringList sortLabels = {"Artist", "Title", "Album", "Genre", "Duration"};
    const QList<LibrarySortOption> options = allLibrarySortOptions();
    for (int i = 0; i < options.size(); ++i) {
        m_sort->addItem(sortLabels.at(i), int(options.at(i)));
    }
    connect(m_sort, &QComboBox::activated, this, [this](int index) {
        m_pane.setSelectedSort(LibrarySortOption(m_sort->itemData(index).toInt()));
    });
    row->addWidget(m_sort);

    m_direction = new QToolButton(bar);
    m_direction->setAutoRaise(true);
    connect(m_direction, &QToolButton::clicked, this, [this] {
        m_pane.setSortAscending(!m_pane.sortAscending());
        m_pane.scheduleVisibleRefresh(false);
    });
    row->addWidget(m_direction);

    m_tools = new QPushButton(symbol(QStringLiteral("wrench.and.screwdriver")), QStringLiteral("Tools"), bar);
    m_tools->setToolTip(QStringLiteral("Library cleanup tools"));
    connect(m_tools, &QPushButton::clicked, this, [this] {
        // A plain field of the pane, so the change has to be announced by hand with sheetsChanged.
        m_pane.showLibraryTools = true;
        emit m_pane.sheetsChanged();
    });
    row->addWidget(m_tools);

    m_sourcesButton = new MusicSourcesButton(m_pane, false, bar);
    row->addWidget(m_sourcesButton);

    m_recent = new QToolButton(bar);
    m_recent->setAutoRaise(true);
    m_recent->setToolTip(QStringLiteral("Show songs imported in the last week"));
    connect(m_recent, &QToolButton::clicked, this, [this] { m_pane.setShowRecentImports(!m_pane.showRecentImports()); });
    row->addWidget(m_recent);
    return bar;
}

void MusicTabView::syncMode()
{
    m_pages->setCurrentWidget(m_pane.musicMode() == MusicLibraryMode::charts ? static_cast<QWidget*>(m_sourceView) : m_libraryPage);
}

void MusicTabView::syncToolbar()
{
    // Writing equal text would still move the cursor to the end, which would disturb someone
    // typing in the middle of a word.
    if (m_search->text() != m_pane.searchText()) {
        m_search->setText(m_pane.searchText());
    }
    // A value without an entry gives index -1, which leaves the menu showing no choice.
    m_genre->setCurrentIndex(m_genre->findData(int(m_pane.selectedGenre())));
    m_sort->setCurrentIndex(m_sort->findData(int(m_pane.selectedSort())));
    m_direction->setIcon(symbol(m_pane.sortAscending() ? QStringLiteral("arrow.up") : QStringLiteral("arrow.down")));
    syncRecentButton();
}

void MusicTabView::syncRecentButton()
{
    m_recent->setIcon(symbol(m_pane.showRecentImports() ? QStringLiteral("clock.fill") : QStringLiteral("clock"),
        m_pane.showRecentImports() ? NamedColor::accent : NamedColor::secondaryLabel));
    // Whether the switch is offered can change with the library, so this also runs on
    // libraryIndexChanged.
    m_recent->setVisible(m_pane.showsRecentImportsSwitch());
}

QList<QUuid> MusicTabView::contextMenuTargetIDs(const Song& song) const
{
    const QSet<QUuid>& selected = m_pane.selectedSongIDs();
    // With A, B and C selected, a menu on A acts on all three, while a menu on an unselected D
    // acts on D alone and leaves the selection as it is.
    if (!selected.contains(song.id) || selected.size() < 2) {
        return {song.id};
    }
    // Table order first, then selected songs the filter hides.
    QList<QUuid> ids;
    for (const QUuid& id : m_pane.visibleSongIDs()) {
        if (selected.contains(id)) {
            ids.append(id);
        }
    }
    for (const QUuid& id : selected) {
        // Skips songs already added and ids that the library can no longer find. With C and A
        // visible in that order and a selected B filtered out, the result is C, A, B. Several
        // hidden songs come in no fixed order, since a QSet has none.
        if (!ids.contains(id) && m_pane.findSong(id)) {
            ids.append(id);
        }
    }
    return ids;
}

LibraryPreviewStatusOverlay::Values MusicTabView::previewCardValues(
    const std::optional<Song>& song, bool isPreviewMode, const QString& accentHex)
{
    LibraryPreviewStatusOverlay::Values values;
    values.isActive = isPreviewMode;
    values.accentHex = accentHex;
    values.primaryLabel = isPreviewMode ? QStringLiteral("Stop") : QStringLiteral("Preview");
    values.primarySystemImage = isPreviewMode ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
    values.secondaryLabel = QStringLiteral("Add");
    values.secondarySystemImage = QStringLiteral("plus");
    values.secondaryEnabled = song.has_value();
    // Without a song the card becomes a prompt: the add button is already disabled above, and the
    // artwork fields keep their defaults.
    if (!song) {
        values.title = QStringLiteral("Select a song");
        values.subtitle = QStringLiteral("Use Space to preview and the arrows to move between tracks.");
        return values;
    }
    values.albumArt = song->albumArt;
    values.albumArtPath = song->albumArtPath;
    // QUuid writes lower case, so the key is raised to upper case; keys for the same artwork must
    // be spelled alike to match.
    values.albumArtCacheKey = song->id.toString(QUuid::WithoutBraces).toUpper();
    values.title = song->title;
    const QString duration = song->duration.value_or(QStringLiteral("--:--"));
    const QString artist = trimmedText(song->artist);
    // An artist with a 3:45 song reads "Artist / 3:45"; a blank artist leaves "3:45", and a
    // missing duration shows as "--:--".
    values.subtitle = artist.isEmpty() ? duration : artist + QStringLiteral(" / ") + duration;
    return values;
}

// The card shows while the operator auditions.
void MusicTabView::syncPreviewCard()
{
    m_previewReveal->setShown(m_pane.isPreviewMode());
    m_previewDivider->setVisible(m_pane.isPreviewMode()); // the card and its divider show together
    // Leaving here keeps the last values on the card while it is being hidden, instead of
    // switching it to other text on the way out.
    if (!m_pane.isPreviewMode()) {
        return;
    }
    std::optional<Song> song;
    if (const std::optional<QUuid>& id = m_pane.selectedSongID()) {
        if (const Song* found = m_pane.findSong(*id)) {
            song = *found;
        }
    }
    const QString accent = UserDefaults::standard()
                               .stringForKey(QStringLiteral("appearancePreviewBadgeColorHex"))
                               .value_or(QStringLiteral("#0A84FF"));
    // A selected id that the library no longer finds leaves `song` empty, so the card shows the
    // same prompt as with no selection.
    m_previewCard->setValues(previewCardValues(song, true, accent));
}

QMenu* MusicTabView::makeContextMenu(const Song& song, QWidget* parent)
{
    // The menu is not shown or deleted here; the caller does that, and until then the parent owns
    // it.
    auto* menu = new QMenu(parent);
    // The targets are fixed when the menu is made, so a later change of selection does not alter
    // what its actions do. Adding to the log and filing into a folder use all targets; preview,
    // track info and editing take the clicked song alone.
    const QList<QUuid> targets = contextMenuTargetIDs(song);
    menu->addAction(symbol(QStringLiteral("plus.circle")),
        targets.size() > 1 ? QStringLiteral("Add Selected to Playout Log") : QStringLiteral("Add to Playout Log"), this,
        [this, targets] { m_pane.addSongsToLog(targets); });
    menu->addSeparator();
    menu->addAction(symbol(QStringLiteral("play.circle")), QStringLiteral("Preview"), this, [this, song] { m_pane.previewSong(song); });
    menu->addAction(symbol(QStringLiteral("info.circle")), shownAsWritten(QStringLiteral("Track Info & Lyrics")), this, [this, song] {
        m_pane.spotifyLookupSong = song;
        emit m_pane.sheetsChanged();
    });
    menu->addAction(symbol(QStringLiteral("slider.horizontal.3")), QStringLiteral("Edit Track..."), this, [this, song] {
        m_pane.editingTrackSong = song;
        emit m_pane.sheetsChanged();
    });
    menu->addSeparator();
    QMenu* folders = menu->addMenu(QStringLiteral("Custom Folder"));
    const auto fileTargets = [this, targets](std::optional<QString> name) {
        // Fetched when the action runs and not when the menu is built, because the pane may have
        // no library by then.
        MusicLibraryManager* library = m_pane.library();
        if (!library) {
            return;
        }
        library->assignCustomBucket(name, QSet<QUuid>(targets.cbegin(), targets.cend()));
    };
    folders->addAction(QStringLiteral("None"), this, [fileTargets] { fileTargets(std::nullopt); });
    if (MusicLibraryManager* library = m_pane.library()) {
        for (const MusicCustomBucket& bucket : library->customBuckets()) {
            // Only the label goes through shownAsWritten(); the action keeps the stored name,
            // which is what assignCustomBucket() is given.
            folders->addAction(shownAsWritten(bucket.name), this, [fileTargets, name = bucket.name] { fileTargets(name); });
        }
    }
    return menu;
}

bool MusicTabView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search) {
        if (const std::optional<bool> focused = focusChange(event)) {
            m_pane.setSearchFocused(*focused);
        }
        // The focus change is only noted; the field must still handle the event itself.
        return false;
    }
    if (watched != m_table->viewport()) {
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QModelIndex index = m_table->indexAt(mouse->position().toPoint());
            // Off the rows the index is invalid and its row is -1. When no song comes back, the
            // press counts as a click on empty space and makes the search field let go.
            m_pressedSong = m_model->songAt(index.row());
            m_pressPosition = mouse->position().toPoint();
            if (const std::optional<Song> song = m_pressedSong) {
                const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
                m_pane.selectSong(song->id, shift);
            } else {
                m_pane.leaveSearchField();
            }
            // The table takes no focus, so the tab itself does: the search field lets go, and the
            // tab's shortcuts (Ctrl+Return) act on the rows just clicked.
            setFocus(Qt::MouseFocusReason);
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A drag starts once the pointer has moved far enough, counted as horizontal plus vertical
        // distance. With a threshold of 10, a move of 6 and 3 waits and one of 6 and 4 starts it.
        if (m_pressedSong && mouse->buttons().testFlag(Qt::LeftButton)
            && (mouse->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            // The pressed song is cleared before the drag runs, so mouse moves handled in the
            // meantime cannot start a second one. Returning true afterwards keeps the move from
            // the table's own drag handling.
            const Song song = *std::exchange(m_pressedSong, std::nullopt);
            m_runDrag(m_pane.makeSongDragMimeData(song), m_table);
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // Without this, a later move could drag a song whose press is already over.
        m_pressedSong.reset();
    } else if (event->type() == QEvent::ContextMenu) {
        auto* context = static_cast<QContextMenuEvent*>(event);
        if (const std::optional<Song> song = m_model->songAt(m_table->indexAt(context->pos()).row())) {
            QMenu* menu = makeContextMenu(*song, this);
            // popup() returns at once, so the menu has to delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(context->globalPos());
            return true;
        }
    }
    return false;
}

void MusicTabView::setCompact(bool compact)
{
    m_toolbarRow->setContentsMargins(10, compact ? 2 : 8, 10, compact ? 2 : 8);
    m_folderBar->setCompact(compact);
    m_table->horizontalHeader()->setStyleSheet(songTableHeaderStyle(compact));
    m_table->verticalHeader()->setDefaultSectionSize(compact ? kCompactRowHeight : SongRowDelegate::kRowHeight);
    // The header padding and the row height have just changed, so the minimum height is worked out
    // anew.
    holdLeastRows();
}

// However small the window, the table keeps room for a few whole song rows under its header: the
// studio gives up height elsewhere (the pads scroll) before the library shows none.
void MusicTabView::holdLeastRows()
{
    const int header = m_table->horizontalHeader()->sizeHint().height();
    // The frame runs along the top and the bottom edge, so it counts twice.
    const int frame = 2 * m_table->frameWidth();
    // A narrow window scrolls the columns sideways: the bar is counted.
    const int sideways = m_table->horizontalScrollBar()->sizeHint().height();
    // With a header of 30, a frame of 2 and a bar of 14, the table needs 46 pixels plus the height
    // of kLeastRows rows.
    m_table->setMinimumHeight(header + frame + sideways + kLeastRows * m_table->verticalHeader()->defaultSectionSize());
}

void MusicTabView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // In a narrow column the toolbar's "Tools" and "Sources" keep only their symbols (their tool tips
    // name them), so
    // the search and the two menus keep their room.
    const bool compact = width() < kCompactToolbarWidth;
    // This follows the tab's width, while setCompact() is set from outside. One changes button
    // texts and spacing, the other margins and row heights, so neither undoes the other.
    m_sourcesButton->setToolButtonStyle(compact ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    m_tools->setText(compact ? QString() : QStringLiteral("Tools"));
    // A spacing of -1 returns the row to the style's own default.
    m_toolbarRow->setSpacing(compact ? 4 : -1);
}

void MusicTabView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_space->setWindow(m_pane.hostWindow());
    m_arrows->setWindow(m_pane.hostWindow());
    // Brings the search text, the menus and the buttons back in line with the pane each time the
    // tab appears.
    syncToolbar();
}

void MusicTabView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The host window outlives a mere tab change, so the interceptors must let go of it or they
    // would go on taking Space and the arrows for a hidden table.
    m_space->setWindow(nullptr);
    m_arrows->setWindow(nullptr);
}

} // namespace kestovane
