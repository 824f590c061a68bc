/*
 * Assembles a tab from parts its subclass supplies and routes input between them and the tab's
 * state. makeSplit() builds the sidebar and then the item pane through the virtual makers;
 * attach() stores the state and the actions and must come before the tab is first shown. Keys and
 * the preview strip's buttons call the actions, typed text goes into the state, and the state's
 * signals come back as calls to the sync methods. Showing and hiding the tab sets the host window
 * in the state, which the key interceptors follow.
 */
#include "platform/views/CategoryTabFrame.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/Divider.h"
#include "platform/views/FocusChange.h"
#include "platform/views/KeyInterceptors.h"
#include "platform/views/LibraryTabHeading.h"
#include "platform/views/LibraryTabState.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SearchFieldBox.h"
#include "platform/views/SlideInReveal.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <numeric>

namespace kestovane {
namespace {

// The strip's accent as long as no badge colour is stored in the user defaults.
const QString kDefaultBadgeColor = QStringLiteral("#0A84FF");

} // namespace

// Makes no widgets: the makers are pure virtual and can't reach the subclass while this
// constructor runs, so the subclass calls makeSplit() later.
CategoryTabFrame::CategoryTabFrame(const Look& look, QWidget* parent)
    : QWidget(parent)
    , m_look(look)
{
}

QSplitter* CategoryTabFrame::makeSplit(QWidget* parent, const std::function<QWidget*(QSplitter*)>& makeSidebar)
{
    // Stored before the pane is made, because makeItemPane() parents the pane to m_split.
    m_split = new QSplitter(Qt::Horizontal, parent);
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(makeSidebar(m_split));
    m_split->addWidget(makeItemPane());
    // Only the item pane has a stretch factor, so it takes the width gained when the tab grows.
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({m_look.sidebarWidth, 800});
    return m_split;
}

// In a narrow library column the sidebar takes its narrow width, leaving the table the room for
// its columns; wider, it takes the tab's own width again.
void CategoryTabFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool narrow = width() < kNarrowBelowWidth;
    // Acts only when the width crosses the threshold, so a divider the user has dragged stays put
    // during other resizes. With a narrow sidebar of 160, a handle of 5 and a tab 700 wide, the
    // panes get 160 and 535.
    if (!m_split || narrow == m_narrow) {
        return;
    }
    m_narrow = narrow;
    const int sidebar = narrow && m_look.narrowSidebarWidth > 0 ? m_look.narrowSidebarWidth : m_look.sidebarWidth;
    m_split->setSizes({sidebar, std::max(width() - sidebar - m_split->handleWidth(), 0)});
}

QWidget* CategoryTabFrame::makeItemPane()
{
    auto* pane = new QWidget(m_split);
    pane->setAutoFillBackground(true);
    QPalette palette = pane->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::panelBackground));
    pane->setPalette(palette);
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makePaneDivider(pane));
    column->addWidget(makeSelectionBar());
    // m_table is set only once makeTable() has returned, so setColumnWidths(), which reads it,
    // can't be called from there. tableMade() is the first hook where it works; the preview strip
    // doesn't exist yet at that point.
    m_table = makeTable();
    column->addWidget(m_table, 1);
    tableMade();
    m_previewDivider = makePaneDivider(pane);
    column->addWidget(m_previewDivider);
    m_previewStrip = new ImagingPreviewStatusOverlay(pane);
    column->addWidget(m_previewStrip);
    m_previewStrip->hide();
    m_previewReveal = new SlideInReveal(m_previewStrip, Clock::shared(), this);
    return pane;
}

QWidget* CategoryTabFrame::makePaneDivider(QWidget* parent) const
{
    if (!m_look.filledDividers) {
        return makeDivider(parent);
    }
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // Half the label colour's own opacity, so an alpha of 0.3 becomes 0.15. The look must supply
    // its styleColor function for this, as it must for the selection bar.
    QColor color = namedColor(NamedColor::tertiaryLabel);
    color.setAlphaF(float(color.alphaF() * 0.5));
    line->setStyleSheet(QStringLiteral("background: %1;").arg(styleColor(color)));
    return line;
}

// Call it once: each call adds another set of interceptors, shortcuts and connections. The state
// is kept as a plain pointer and must outlive the frame's use of it. All four actions must be set,
// since they are called without a check.
void CategoryTabFrame::attach(LibraryTabState& state, Actions actions)
{
    m_state = &state;
    m_actions = std::move(actions);
    m_space = new SpaceKeyInterceptor(this);
    m_space->onSpace = [this] { m_actions.togglePreview(); };
    m_arrows = new ArrowKeyInterceptor(this);
    m_arrows->onUpArrow = [this] { m_actions.moveSelection(-1); };
    m_arrows->onDownArrow = [this] { m_actions.moveSelection(1); };
    // Qt tells the main Return key from the keypad's Enter, so each gets its own shortcut. The
    // context limits both to times when the focus is inside this tab.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* add = new QShortcut(keys, this);
        add->setContext(Qt::WidgetWithChildrenShortcut);
        connect(add, &QShortcut::activated, this, [this] { m_actions.addSelection(); });
    }
    // Copies both flags to both interceptors. The signals report only later changes, hence the
    // direct call below for the starting values.
    const auto syncKeys = [this] {
        for (KeyInterceptor* keys : std::initializer_list<KeyInterceptor*>{m_space, m_arrows}) {
            keys->isEnabled = m_state->isKeyboardActive();
            keys->isSearchFocused = m_state->isSearchFocused();
        }
    };
    connect(m_state, &LibraryTabState::keyboardActiveChanged, this, syncKeys);
    connect(m_state, &LibraryTabState::searchFocusChanged, this, syncKeys);
    connect(m_state, &LibraryTabState::hostWindowChanged, this, [this] {
        m_space->setWindow(m_state->hostWindow());
        m_arrows->setWindow(m_state->hostWindow());
    });
    syncKeys();

    connect(m_state, &LibraryTabState::searchTextChanged, this, [this] { syncSearchField(); });
    // The field gets the state's text before it takes the focus, so the user starts typing from
    // the current search.
    connect(m_state, &LibraryTabState::searchFocusRequested, this, [this] {
        syncSearchField();
        m_search->setFocus(Qt::ShortcutFocusReason);
    });
    // The other direction of eventFilter(), which reports the field's focus to the state: when the
    // state drops the focus, the field lets go too. The hasFocus() check leaves a field alone that
    // has already lost it.
    connect(m_state, &LibraryTabState::searchFocusChanged, this, [this] {
        if (!m_state->isSearchFocused() && m_search->hasFocus()) {
            m_search->clearFocus();
        }
    });
    // showPreviewContent() reads the colour only when it is called, so a changed setting needs a
    // new sync to reach the strip.
    UserDefaults::standard().observe(QString::fromLatin1(kPreviewBadgeColorKey), this, [this] { syncPreviewStrip(); });
}

CategoryTabFrame::HeaderParts CategoryTabFrame::makeHeaderFrame(int spacing)
{
    HeaderParts parts;
    parts.header = new QWidget(this);
    parts.header->setAutoFillBackground(true);
    QPalette palette = parts.header->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::appBackground));
    parts.header->setPalette(palette);
    parts.column = new QVBoxLayout(parts.header);
    parts.column->setContentsMargins(16, 16, 16, 16);
    parts.column->setSpacing(spacing);
    // Kept for setCompact(), which changes this column's margins and spacing and restores the
    // spacing given here. A tab's makeHeader() therefore has to go through this method before
    // setCompact() is used.
    m_headerColumn = parts.column;
    m_headerSpacing = spacing;

    parts.row = new QHBoxLayout;
    parts.row->setSpacing(14);
    m_heading = new LibraryTabHeading(parts.header);
    parts.row->addWidget(m_heading, 1);
    parts.column->addLayout(parts.row);
    return parts;
}

SearchFieldBox CategoryTabFrame::makeSearch(QWidget* parent, const QString& objectName)
{
    const SearchFieldBox search = makeSearchFieldBox(parent, objectName);
    m_search = search.field;
    // textChanged also fires for text set by code, not just for typing, so the state must be
    // attached before anything fills the field. Setting the text it already has emits nothing,
    // which ends the round trip through syncSearchField().
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { m_state->setSearchText(text); });
    m_search->installEventFilter(this);
    return search;
}

CategoryTabFrame::SelectionBar CategoryTabFrame::makeSelectionBarFrame(const QString& objectName, const QColor& countColor,
    std::function<void()> add, std::function<void()> clear, std::function<void(QMenu&)> fillCategoryMenu)
{
    SelectionBar parts;
    parts.bar = new QWidget(this);
    // syncSelectionBarFrame() builds its style sheet selector from this name, and a plain QWidget
    // paints a style sheet background only with the attribute below.
    parts.bar->setObjectName(objectName);
    parts.bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(parts.bar);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    parts.mark = new QLabel(parts.bar);
    row->addWidget(parts.mark);
    parts.count = TypeScale::label(QString(), TextStyle{11, QFont::DemiBold}, countColor, parts.bar);
    row->addWidget(parts.count);
    row->addStretch(1);
    auto* addButton = new QPushButton(SymbolIcons::icon(QStringLiteral("plus.circle"), namedColor(NamedColor::white)),
        QStringLiteral("Add to Log"), parts.bar);
    addButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 5px; "
                                            "padding: 3px 10px; font-size: 11px; font-weight: 600; }")
                                 .arg(namedColor(NamedColor::accent).name()));
    connect(addButton, &QPushButton::clicked, this, std::move(add));
    row->addWidget(addButton);
    parts.categoryButton = new QToolButton(parts.bar);
    parts.categoryButton->setText(QStringLiteral("Category"));
    parts.categoryButton->setAutoRaise(true);
    parts.categoryButton->setPopupMode(QToolButton::InstantPopup);
    parts.categoryButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; font-size: 11px; }").arg(styleColor(namedColor(NamedColor::secondaryLabel))));
    auto* categoryMenu = new QMenu(parts.categoryButton);
    // The same menu object is passed on at each opening, so the callback has to clear the entries
    // of the last one before it adds new ones.
    connect(categoryMenu, &QMenu::aboutToShow, this,
        [categoryMenu, fill = std::move(fillCategoryMenu)] { fill(*categoryMenu); });
    parts.categoryButton->setMenu(categoryMenu);
    row->addWidget(parts.categoryButton);
    auto* clearButton = new QToolButton(parts.bar);
    clearButton->setAutoRaise(true);
    clearButton->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle"), namedColor(NamedColor::secondaryLabel)));
    clearButton->setToolTip(QStringLiteral("Clear Selection"));
    connect(clearButton, &QToolButton::clicked, this, std::move(clear));
    row->addWidget(clearButton);
    return parts;
}

void CategoryTabFrame::syncSelectionBarFrame(
    const SelectionBar& bar, qsizetype count, const QColor& tint, const QString& wash, const QString& border)
{
    // One selected item shows no bar; two show it with "2 selected". The #name selector keeps the
    // background and the border off the bar's children.
    bar.bar->setVisible(count >= 2);
    bar.bar->setStyleSheet(QStringLiteral("#%1 { background: %2; border-bottom: 1px solid %3; }").arg(bar.bar->objectName(), wash, border));
    bar.count->setText(QStringLiteral("%1 selected").arg(count));
    TypeScale::setTextColor(bar.count, tint);
}

QTableView* CategoryTabFrame::makeItemTable(
    QAbstractItemModel* model, QAbstractItemDelegate* delegate, int rowHeight, const HeaderColors& colors)
{
    auto* table = new QTableView(this);
    table->setModel(model);
    table->setItemDelegate(delegate);
    // A view doesn't take ownership of its delegate, so the table becomes its parent and frees it.
    // The model stays with the caller.
    delegate->setParent(table);
    // The view's own selection and focus are switched off because the selection is moved through
    // the tab's actions, with the arrow keys coming from the interceptor.
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->setMouseTracking(true);
    table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(rowHeight);
    m_rowHeight = rowHeight;
    m_headerColors = colors;
    QHeaderView* header = table->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(true);
    header->setStyleSheet(headerStyle(colors, 7));
    QPalette palette = table->palette();
    palette.setColor(QPalette::Base, namedColor(NamedColor::panelBackground));
    table->setPalette(palette);
    // Mouse and context menu events of a table arrive at its viewport, so the filter sits there
    // and not on the table.
    table->viewport()->installEventFilter(this);
    return table;
}

void CategoryTabFrame::setColumnWidths(QList<int> full, QList<int> narrow)
{
    m_fullColumnWidths = std::move(full);
    m_narrowColumnWidths = std::move(narrow);
    fitColumns();
}

// Takes the full widths if they fit or if the narrow list has a different length. Say the full
// widths add up to 600, the room is 500 and the narrow ones are 30, 0, 80, 80: the others leave
// 310 for the second column. With a room of 250 only 60 would be left, so it gets 120 and the
// table scrolls. A narrow list without a 0 is used as it stands.
void CategoryTabFrame::fitColumns()
{
    const int room = m_table->viewport()->width();
    const auto sum = [](const QList<int>& widths) { return std::accumulate(widths.cbegin(), widths.cend(), 0); };
    QList<int> widths = m_fullColumnWidths;
    if (sum(widths) > room && m_narrowColumnWidths.size() == widths.size()) {
        widths = m_narrowColumnWidths;
        const qsizetype flexible = widths.indexOf(0);
        if (flexible >= 0) {
            // The flexible column never gets less than it needs for a few words; below that the
            // table scrolls sideways after all.
            widths[flexible] = std::max(room - sum(widths), kLeastFlexibleColumnWidth);
        }
    }
    QHeaderView* header = m_table->horizontalHeader();
    for (int column = 0; column < widths.size(); ++column) {
        // Columns that already have their width are skipped, which spares needless relayouts, as
        // this runs on every resize of the viewport.
        if (header->sectionSize(column) != widths[column]) {
            header->resizeSection(column, widths[column]);
        }
    }
}

QString CategoryTabFrame::headerStyle(const HeaderColors& colors, int padding)
{
    // The three colours fill %1 to %3 in one call; the second call then fills the lowest number
    // left, %4, with the padding.
    return QStringLiteral("QHeaderView::section { background: %1; color: %2; padding: %4px 6px; border: none; "
                          "border-bottom: 1px solid %3; font-size: 11px; font-weight: 600; }")
        .arg(colors.background, colors.text, colors.border)
        .arg(padding);
}

// Needs the header and the table, so it comes after makeSplit(). Compact margins are 12 at the
// sides and 8 above and below, against 16 all round.
void CategoryTabFrame::setCompact(bool compact)
{
    m_compact = compact;
    const int margin = compact ? 8 : 16;
    m_headerColumn->setContentsMargins(margin + (compact ? 4 : 0), margin, margin + (compact ? 4 : 0), margin);
    m_headerColumn->setSpacing(compact ? 6 : m_headerSpacing);
    m_heading->setCompact(compact);
    m_table->horizontalHeader()->setStyleSheet(headerStyle(m_headerColors, compact ? 3 : 7));
    // rowHeight() reads m_compact, which is why the flag is set first.
    m_table->verticalHeader()->setDefaultSectionSize(rowHeight());
    compactChanged();
}

int CategoryTabFrame::rowHeight() const
{
    return m_compact ? kCompactRowHeight : m_rowHeight;
}

// The frame overwrites the active flag, the accent, the primary action and all the secondary
// fields set here, whatever the caller put in them; the rest of `content` passes through. The
// content is set when hiding too, then marked inactive.
void CategoryTabFrame::showPreviewContent(bool on, ImagingPreviewStatusOverlay::Content content)
{
    m_previewDivider->setVisible(on);
    m_previewReveal->setShown(on);
    content.isActive = on;
    content.accentHex = UserDefaults::standard().stringForKey(QString::fromLatin1(kPreviewBadgeColorKey)).value_or(kDefaultBadgeColor);
    content.primaryAction = [this] { m_actions.togglePreview(); };
    content.secondaryLabel = QStringLiteral("Add");
    content.secondarySystemImage = QStringLiteral("plus");
    content.secondaryAction = [this] { m_actions.addSelection(); };
    m_previewStrip->setContent(std::move(content));
}

QLabel* CategoryTabFrame::headerTitleLabel() const
{
    return m_heading->titleLabel();
}

QLabel* CategoryTabFrame::headerCountLabel() const
{
    return m_heading->countLabel();
}

bool CategoryTabFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search) {
        // Focus changes are only watched, so the field still gets each event. The filter is
        // installed before attach() may have run, hence the check of m_state.
        const std::optional<bool> focused = focusChange(event);
        if (focused && m_state) {
            m_state->setSearchFocused(*focused);
        }
        return false;
    }
    // makeItemTable() installs the filter before m_table is set, so early viewport events can
    // arrive with no table here.
    if (!m_table || watched != m_table->viewport()) {
        return false;
    }
    // No return here: the tab's filterTableEvent() sees the resize as well.
    if (event->type() == QEvent::Resize) {
        fitColumns();
    }
    if (event->type() == QEvent::ContextMenu) {
        auto* context = static_cast<QContextMenuEvent*>(event);
        // Below the last row indexAt() gives an invalid index and the row is -1, for which the tab
        // must return null. The event then goes on to the viewport unhandled.
        QMenu* menu = makeMenuForRow(m_table->indexAt(context->pos()).row());
        if (!menu) {
            return false;
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(context->globalPos());
        return true;
    }
    return filterTableEvent(event);
}

void CategoryTabFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // window() is read at each show, since the tab may have moved to another window while it was
    // hidden.
    m_state->setHostWindow(window());
}

void CategoryTabFrame::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Clearing the host window takes it from the key interceptors as well, so a hidden tab doesn't
    // hold on to the window's keys. The tab's own cleanup runs after that.
    m_state->setHostWindow(nullptr);
    m_actions.disappear();
}

bool CategoryTabFrame::event(QEvent* event)
{
    // A new parent can mean a new top-level window without a show event to report it, so a visible
    // tab reports it here. The event still goes on to QWidget.
    if (event->type() == QEvent::ParentChange && isVisible()) {
        m_state->setHostWindow(window());
    }
    return QWidget::event(event);
}

} // namespace kestovane
