/*
 * Builds a tab around a model, a list of cards and some key handlers, and keeps the widgets in
 * step with the model. Clicks, drags, keys and search text become calls on the model; its signals
 * then run the sync functions, which read the model's state and write it to the widgets. The list
 * view only draws and finds cards: an event filter on its viewport handles the mouse, and the
 * selection lives in the model. Showing and hiding the tab attaches and detaches the key
 * interceptors and tells the preview whether it is on screen.
 */
#include "library/views/SavedSeguesLibraryView.h"

#include "library/views/SavedSegueCardDelegate.h"
#include "library/views/SavedSegueCategoryColumn.h"
#include "library/views/SavedSegueListModel.h"
#include "library/views/SavedSeguePreview.h"
#include "library/views/SavedSeguePreviewBar.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/WindowRouting.h"
#include "platform/views/Divider.h"
#include "platform/views/KeyInterceptors.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SelectedRowScroller.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "playout/SavedSegueStore.h"
#include "platform/views/FocusChange.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

// The equal stretches above and below keep the group in the middle of the page. An empty
// description leaves out the third label altogether, so no blank gap remains.
QWidget* emptyState(QWidget* parent, const QString& symbol, int symbolSize, const QString& title, const QString& description)
{
    auto* state = new QWidget(parent);
    auto* column = new QVBoxLayout(state);
    column->setSpacing(10);
    column->addStretch(1);
    auto* picture = new QLabel(state);
    picture->setAlignment(Qt::AlignCenter);
    picture->setPixmap(SymbolIcons::pixmap(symbol, QSize(symbolSize, symbolSize), namedColor(NamedColor::secondaryLabel, 0.45),
        state->devicePixelRatioF()));
    column->addWidget(picture);
    QLabel* headline = TypeScale::label(title, TypeScale::headline, namedColor(NamedColor::secondaryLabel), state);
    headline->setAlignment(Qt::AlignCenter);
    column->addWidget(headline);
    if (!description.isEmpty()) {
        QLabel* text = TypeScale::label(description, TypeScale::caption, namedColor(NamedColor::secondaryLabel, 0.75), state);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        // The height of wrapped text depends on its width, so the width is fixed first and the
        // height is then asked for that same 260 pixels.
        text->setFixedWidth(260);
        text->setFixedHeight(text->heightForWidth(260));
        column->addWidget(text, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return state;
}

QToolButton* headerButton(QWidget* parent, const QString& toolTip)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIconSize(QSize(18, 18));
    button->setToolTip(toolTip);
    // A click leaves the keyboard focus where it was, so pressing a header button does not pull it
    // out of the search field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

// The model is made in the initializer list because the column, header, list and keys built below
// all use it. The sync functions read those widgets without null checks, so they may run only
// after everything is built.
SavedSeguesLibraryView::SavedSeguesLibraryView(SavedSegueStore* store, PlayoutEngine* engine, VoiceTrackLengthCache* lengths,
    QWidget* parent)
    : QWidget(parent)
    , m_model(new SavedSeguesLibraryModel(store, engine, lengths, this))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::panelBackground));
    setPalette(palette);
    // A click on a bare part of the tab takes the focus, and so away from the search field; the
    // Tab key does not stop here.
    setFocusPolicy(Qt::ClickFocus);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_categories = new SavedSegueCategoryColumn(*m_model, this);
    row->addWidget(m_categories);

    auto* main = new QVBoxLayout;
    // Kept because setPreviewer appends the divider and the scrubber bar to the bottom of this
    // column later.
    m_main = main;
    main->setSpacing(0);
    main->addWidget(makeHeader());
    main->addWidget(makeDivider(this));
    m_content = new QStackedWidget(this);
    m_emptyStore = emptyState(m_content, QStringLiteral("bookmark"), 34, QStringLiteral("No Saved Segues Yet"),
        QStringLiteral("Select items in the playout log, then save them from the row menu."));
    m_noMatch = emptyState(m_content, QStringLiteral("magnifyingglass"), 30, QStringLiteral("No Matching Saved Segues"), QString());
    // Needs m_content, the list's parent, and must come before the loop below, which reads m_list.
    makeList();
    for (QWidget* page : {m_emptyStore, m_noMatch, static_cast<QWidget*>(m_list)}) {
        m_content->addWidget(page);
    }
    main->addWidget(m_content, 1);
    row->addLayout(main, 1);

    makeKeys();
    // QDrag owns the data once setMimeData has it, hence the release(). exec() returns only when
    // the drag has ended.
    m_runDrag = [](std::unique_ptr<QMimeData> data, QWidget* source) {
        auto* drag = new QDrag(source);
        drag->setMimeData(data.release());
        drag->exec(Qt::CopyAction);
    };
    // After the constructor's first call, this is the one place that refreshes the subtitle.
    connect(m_model, &SavedSeguesLibraryModel::storeChanged, this, [this] {
        syncContent();
        syncHeader();
    });
    // A change in the visible cards can empty the list or fill it again, so the page is chosen
    // anew and the buttons ask again whether the selection can be acted on.
    connect(m_model, &SavedSeguesLibraryModel::visibleSeguesChanged, this, [this] {
        syncContent();
        syncButtons();
    });
    connect(m_model, &SavedSeguesLibraryModel::selectionChanged, this, &SavedSeguesLibraryView::syncButtons);
    connect(m_model, &SavedSeguesLibraryModel::previewChanged, this, &SavedSeguesLibraryView::syncPreview);
    // With the window active, Space reaches the tab as the menu's "Preview Selection" request
    // (its shortcut takes the key before any widget sees it), as for the music and imaging tabs.
    NotificationCenter::defaultCenter().observe(NotificationName::previewShortcutRequested, this, [this](const Notification& note) {
        // The notification centre is shared, so the request can arrive while this tab is hidden or
        // the keyboard belongs elsewhere; it is then ignored.
        if (isVisible() && m_model->isKeyboardActive() && passesStrictWindowTest(note.object(), window(), m_model->isSearchFocused())) {
            m_model->togglePreview();
        }
    });
    connect(m_model, &SavedSeguesLibraryModel::searchTextChanged, this, &SavedSeguesLibraryView::syncSearchField);
    connect(m_model, &SavedSeguesLibraryModel::searchFocusRequested, this, [this] { m_search->setFocus(Qt::ShortcutFocusReason); });
    connect(m_model, &SavedSeguesLibraryModel::searchFocusChanged, this, [this] {
        // If the flag dropped because the field lost its focus, hasFocus() is already false and
        // nothing happens. Only a drop that began in the model has to clear the field.
        if (!m_model->isSearchFocused() && m_search->hasFocus()) {
            m_search->clearFocus();
        }
    });
    // The row is passed as a function, since the selected card's row moves when the visible cards
    // change. -1 stands for no selection.
    auto* scroller = new SelectedRowScroller(
        m_list, [this] { return m_model->selectedID() ? m_model->visibleRowOf(*m_model->selectedID()) : -1; }, this);
    // Queued: the list model takes the same signals and must have its rows first.
    connect(m_model, &SavedSeguesLibraryModel::selectionChanged, scroller, &SelectedRowScroller::selectionChanged,
        Qt::QueuedConnection);
    connect(m_model, &SavedSeguesLibraryModel::visibleSeguesChanged, scroller, &SelectedRowScroller::rowsChanged,
        Qt::QueuedConnection);

    // The connections report later changes only, so the starting state is fetched by hand.
    syncContent();
    syncHeader();
    syncButtons();
    syncSearchField();
}

SavedSeguesLibraryView::~SavedSeguesLibraryView() = default;

// Creates the subtitle, both buttons and the search field that the sync functions write to, so it
// has to run before the first of them.
QWidget* SavedSeguesLibraryView::makeHeader()
{
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("savedSeguesHeader"));
    header->setAttribute(Qt::WA_StyledBackground);
    // The rule is tied to the object name, so the labels and buttons inside the header do not take
    // on its background.
    header->setStyleSheet(
        QStringLiteral("#savedSeguesHeader { background: %1; }").arg(styleSheetColor(namedColor(NamedColor::controlBackground, 0.72))));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* mark = new QLabel(header);
    mark->setPixmap(SymbolIcons::pixmap(QStringLiteral("bookmark.square.fill"), QSize(22, 22), namedColor(NamedColor::accent),
        devicePixelRatioF()));
    top->addWidget(mark);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(TypeScale::label(QStringLiteral("Saved Segues"), TypeScale::headline, namedColor(NamedColor::primaryLabel), header));
    m_subtitle = TypeScale::label(QString(), TypeScale::caption, namedColor(NamedColor::secondaryLabel), header);
    titles->addWidget(m_subtitle);
    top->addLayout(titles, 1);
    // No icon is set here: syncButtons does it, because it changes between play and stop.
    m_previewButton = headerButton(header, QStringLiteral("Preview selected saved segue"));
    connect(m_previewButton, &QToolButton::clicked, m_model, &SavedSeguesLibraryModel::togglePreview);
    top->addWidget(m_previewButton);
    m_addButton = headerButton(header, QStringLiteral("Add selected saved segue to Playout Log"));
    m_addButton->setIcon(SymbolIcons::icon(QStringLiteral("plus.circle.fill"), namedColor(NamedColor::accent), QSize(18, 18)));
    connect(m_addButton, &QToolButton::clicked, m_model, &SavedSeguesLibraryModel::addSelectedToLog);
    top->addWidget(m_addButton);
    column->addLayout(top);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    auto* glass = new QLabel(header);
    glass->setPixmap(SymbolIcons::pixmap(QStringLiteral("magnifyingglass"), QSize(13, 13), namedColor(NamedColor::secondaryLabel),
        devicePixelRatioF()));
    searchRow->addWidget(glass);
    m_search = new QLineEdit(header);
    m_search->setPlaceholderText(QStringLiteral("Search saved segues... (Ctrl+F)"));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, m_model, &SavedSeguesLibraryModel::setSearchText);
    // Lets eventFilter report the field's focus changes to the model.
    m_search->installEventFilter(this);
    searchRow->addWidget(m_search, 1);
    column->addLayout(searchRow);
    return header;
}

// Selection and focus are switched off in the view, so it never holds a second selection that
// could differ from the model's.
void SavedSeguesLibraryView::makeList()
{
    m_cards = new SavedSegueListModel(*m_model, this);
    m_list = new QListView(m_content);
    m_list->setModel(m_cards);
    m_delegate = new SavedSegueCardDelegate(*m_cards, m_list);
    m_list->setItemDelegate(m_delegate);
    // The view may measure one card and use its size for the rest, so the delegate must give every
    // card the same size.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    // Moves now arrive with no button held too, which is why handleListMouse tests the button
    // before it starts a drag.
    m_list->setMouseTracking(true);
    // A bar that is always there keeps the viewport's width, and so the cards' width, the same
    // however many cards there are.
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, namedColor(NamedColor::panelBackground));
    m_list->setPalette(palette);
    // An item view gets its mouse events on the viewport; a filter on the list itself would miss
    // them.
    m_list->viewport()->installEventFilter(this);
}

// Keys take two routes: Space and the arrows go through interceptors that are switched by the
// model's keyboard and search state, Ctrl+Return through shortcuts that syncButtons switches.
void SavedSeguesLibraryView::makeKeys()
{
    m_space = new SpaceKeyInterceptor(this);
    m_space->onSpace = [this] {
        if (m_model->canActOnSelection()) {
            m_model->togglePreview();
        }
    };
    m_arrows = new ArrowKeyInterceptor(this);
    m_arrows->onUpArrow = [this] { m_model->moveSelection(-1); };
    m_arrows->onDownArrow = [this] { m_model->moveSelection(1); };
    // Qt has separate codes for the main Return key and the keypad's Enter, so each gets its own
    // shortcut.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* add = new QShortcut(keys, this);
        // Works while the focus is on the tab or anything inside it, the search field included,
        // but not elsewhere in the window.
        add->setContext(Qt::WidgetWithChildrenShortcut);
        connect(add, &QShortcut::activated, m_model, &SavedSeguesLibraryModel::addSelectedToLog);
        m_addShortcuts.append(add);
    }
    // The interceptors do not know the model, so its two flags are copied to them at each change
    // and once below for the starting state.
    const auto syncKeys = [this] {
        for (KeyInterceptor* keys : {static_cast<KeyInterceptor*>(m_space), static_cast<KeyInterceptor*>(m_arrows)}) {
            keys->isEnabled = m_model->isKeyboardActive();
            keys->isSearchFocused = m_model->isSearchFocused();
        }
    };
    connect(m_model, &SavedSeguesLibraryModel::keyboardActiveChanged, this, syncKeys);
    connect(m_model, &SavedSeguesLibraryModel::searchFocusChanged, this, syncKeys);
    syncKeys();
}

QWidget* SavedSeguesLibraryView::currentContent() const
{
    return m_content->currentWidget();
}

// The empty store is tested first because it has no visible cards either. With 12 saved segues and
// a search that fits none, the no-match page shows and the category column stays; with none saved,
// the column goes too.
void SavedSeguesLibraryView::syncContent()
{
    m_categories->setVisible(m_model->hasSegues());
    if (!m_model->hasSegues()) {
        m_content->setCurrentWidget(m_emptyStore);
    } else if (m_model->visibleCount() == 0) {
        m_content->setCurrentWidget(m_noMatch);
    } else {
        m_content->setCurrentWidget(m_list);
    }
}

void SavedSeguesLibraryView::syncHeader()
{
    const int count = m_model->categoryCount(SavedSegueCategory::all);
    m_subtitle->setText(m_model->hasSegues() ? QStringLiteral("%1 reusable segments").arg(count)
                                             : QStringLiteral("Save selected log items to build reusable show segments."));
}

// Buttons and shortcuts follow one answer, so Ctrl+Return cannot add while the Add button is
// greyed out.
void SavedSeguesLibraryView::syncButtons()
{
    const bool canAct = m_model->canActOnSelection();
    m_previewButton->setEnabled(canAct);
    m_addButton->setEnabled(canAct);
    for (QShortcut* shortcut : m_addShortcuts) {
        shortcut->setEnabled(canAct);
    }
    m_previewButton->setIcon(SymbolIcons::icon(m_model->isPreviewing() ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
        namedColor(NamedColor::accent), QSize(16, 16)));
}

void SavedSeguesLibraryView::setPreviewer(AudioPreviewer* previewer, Clock& clock)
{
    delete m_previewDivider;
    delete m_previewBar;
    m_model->setPreviewer(previewer, clock);
    m_previewDivider = makeDivider(this);
    // The bar is built on the model's present preview, so the model must have taken the previewer
    // first.
    m_previewBar = new SavedSeguePreviewBar(*m_model->preview(), [this] { m_model->togglePreview(); }, this);
    m_main->addWidget(m_previewDivider);
    m_main->addWidget(m_previewBar);
    // If the tab is already on screen, its showEvent has passed and would not tell the new
    // preview.
    m_model->preview()->setShown(isVisible());
    // Hides the new divider and bar unless a preview is running.
    syncPreview();
}

// m_shownPreviewing holds the state last drawn, so however often the model reports a change, icons
// and cards are redone only when previewing starts or stops.
void SavedSeguesLibraryView::syncPreview()
{
    const bool previewing = m_model->isPreviewing();
    if (m_previewBar) {
        m_previewDivider->setVisible(previewing);
        m_previewBar->setVisible(previewing);
    }
    if (previewing != m_shownPreviewing) {
        m_shownPreviewing = previewing;
        syncButtons();
        m_cards->repaintAll(); // the playing card's mark
    }
}

// Typing goes to the model through textChanged and comes back here. The comparison ends that loop,
// and it spares the cursor, which setText would move to the end while someone types in the middle.
void SavedSeguesLibraryView::syncSearchField()
{
    if (m_search->text() != m_model->searchText()) {
        m_search->setText(m_model->searchText());
    }
}

QMenu* SavedSeguesLibraryView::makeCardMenu(const SavedSegueRecord& record, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The actions keep a copy of the id, not the record: the menu is answered later, when the
    // reference may no longer hold.
    const QUuid id = record.id;
    const QColor plain = namedColor(NamedColor::primaryLabel);
    menu->addAction(SymbolIcons::icon(QStringLiteral("plus.circle"), plain), QStringLiteral("Add to Playout Log"), this,
        [this, id] { m_model->addToLog(id); });
    menu->addAction(SymbolIcons::icon(QStringLiteral("play.circle"), plain), QStringLiteral("Preview"), this, [this, id] {
        // togglePreview works on the selection, so the card is selected first.
        m_model->select(id);
        m_model->togglePreview();
    });
    menu->addSeparator();
    menu->addAction(SymbolIcons::icon(QStringLiteral("trash"), namedColor(NamedColor::red)), QStringLiteral("Delete"), this,
        [this, id] { m_model->deleteSegue(id); });
    return menu;
}

// The search field is only watched: returning false lets it handle its own event. For the list,
// true means the view never sees the event.
bool SavedSeguesLibraryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search) {
        if (const std::optional<bool> focused = focusChange(event)) {
            m_model->setSearchFocused(*focused);
        }
        return false;
    }
    return watched == m_list->viewport() && handleListMouse(event);
}

// m_pressedID is the press still waiting for an outcome. A press sets it, and either a long enough
// move turns it into a drag or the release turns it into a select or an add; whichever comes first
// clears it.
bool SavedSeguesLibraryView::handleListMouse(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt delivers the second press of a double click as MouseButtonDblClick. Away from the add
    // button, the first click selects the card and the second adds it; on the button both count as
    // plain clicks, so the card is added twice.
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        // The list takes no focus, so the tab does: the search field lets go, and Ctrl+Return
        // acts on the card just clicked.
        setFocus(Qt::MouseFocusReason);
        m_model->activateKeyboard(window());
        m_pressPosition = mouse->position().toPoint();
        const QModelIndex index = m_list->indexAt(m_pressPosition);
        // Cleared before the index test, so a press on empty space leaves no older card waiting.
        m_pressedID.reset();
        if (!index.isValid()) {
            return true;
        }
        const QUuid id = index.data(SavedSegueListModel::RecordIDRole).toUuid();
        m_pressedAddButton = SavedSegueCardDelegate::addButtonRect(m_list->visualRect(index)).contains(m_pressPosition);
        if (event->type() == QEvent::MouseButtonDblClick && !m_pressedAddButton) {
            m_model->addToLog(id);
            return true;
        }
        m_pressedID = id;
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !m_pressedID) {
            return true;
        }
        const QUuid id = *m_pressedID;
        m_pressedID.reset();
        const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
        // Ids are compared, not rows, since the cards may have moved between press and release.
        if (!index.isValid() || index.data(SavedSegueListModel::RecordIDRole).toUuid() != id) {
            return true;
        }
        const bool onAddButton = SavedSegueCardDelegate::addButtonRect(m_list->visualRect(index)).contains(mouse->position().toPoint());
        // An add needs both press and release on the button. Sliding off it, or onto it, within
        // the same card only selects.
        if (m_pressedAddButton && onAddButton) {
            m_model->addToLog(id);
        } else {
            m_model->select(id);
        }
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press on the add button never becomes a drag. With Qt's default distance of 10, a move
        // of 6 across and 3 down (9) is still a click, while 6 and 4 (10) starts the drag.
        if (!m_pressedID || m_pressedAddButton || !mouse->buttons().testFlag(Qt::LeftButton)
            || (mouse->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance()) {
            return false;
        }
        const int row = m_model->visibleRowOf(*m_pressedID);
        // Cleared before the drag runs its own event loop, so a release that follows cannot select
        // the card as well.
        m_pressedID.reset();
        // Negative when the pressed card has left the visible list since the press.
        if (row >= 0) {
            m_runDrag(m_model->makeDragMimeData(m_model->visibleSegue(row)), m_list);
        }
        return true;
    }
    case QEvent::ContextMenu: {
        auto* context = static_cast<QContextMenuEvent*>(event);
        const QModelIndex index = m_list->indexAt(context->pos());
        if (!index.isValid()) {
            return false;
        }
        // The view's row is used directly as the model's visible row, so the list model must keep
        // the same order.
        QMenu* menu = makeCardMenu(m_model->visibleSegue(index.row()), this);
        // popup() returns at once, so the menu has to delete itself on closing; otherwise each one
        // would stay until the tab goes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(context->globalPos());
        return true;
    }
    default:
        return false;
    }
}

void SavedSeguesLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The window is looked up at each show, as the tab may not have been inside its final window
    // when it was built.
    m_space->setWindow(window());
    m_arrows->setWindow(window());
    // A spontaneous show comes from the window system, such as a restored window; the tab was not
    // newly opened then.
    if (!event->spontaneous()) {
        m_model->tabDidAppear();
    }
    // Stands outside the test above because hideEvent also runs for spontaneous hides, and each
    // needs its counterpart here.
    if (SavedSeguePreview* preview = m_model->preview()) {
        preview->setShown(true);
    }
}

void SavedSeguesLibraryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_space->setWindow(nullptr);
    m_arrows->setWindow(nullptr);
    if (SavedSeguePreview* preview = m_model->preview()) {
        preview->setShown(false); // the tick stops and a waiting seek is dropped; the sound goes on
    }
}

} // namespace kestovane
