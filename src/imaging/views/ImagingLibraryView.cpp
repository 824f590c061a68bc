#include "imaging/views/ImagingLibraryView.h"
#include "platform/foundation/CountedNoun.h"

#include "platform/views/SearchFieldBox.h"
#include "platform/views/SelectedRowScroller.h"

#include "imaging/ImagingManager.h"
#include "imaging/views/ImagingCartRowDelegate.h"
#include "imaging/views/ImagingCartTableModel.h"
#include "imaging/views/ImagingCategoryEditorSheet.h"
#include "imaging/views/ImagingCategorySidebarView.h"
#include "imaging/views/ImagingImportProgressView.h"
#include "imaging/views/ImagingPreviewStatusOverlay.h"
#include "platform/views/ShownAsWritten.h"
#include "platform/views/SlideInReveal.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/KestovaneContentUnavailableView.h"
#include "platform/views/LibraryTabHeading.h"
#include "platform/views/KeyInterceptors.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/FocusChange.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

constexpr double kDefaultRowWidth = 280;
const QString kDefaultBadgeColor = QStringLiteral("#0A84FF");
constexpr int kCellPadding = 12;

QString rgba(QColor color, double opacity = 1.0)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color.name(QColor::HexArgb);
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(rgba(namedColor(NamedColor::tertiaryLabel), 0.5)));
    return line;
}

QIcon symbol(const QString& name, NamedColor color = NamedColor::secondaryLabel)
{
    return SymbolIcons::icon(name, namedColor(color));
}

// A trailing-aligned column: a number over its upper-case label.
QWidget* totalBlock(QWidget* parent, const QString& label, QLabel*& number)
{
    auto* block = new QWidget(parent);
    block->setMinimumWidth(48);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    number = TypeScale::label(QString(), TextStyle{16, QFont::Bold}, namedColor(NamedColor::primaryLabel), block);
    number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(number);
    auto* caption = TypeScale::label(QString(), TextStyle{10, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), block);
    caption->setText(label.toUpper());
    caption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    column->addWidget(caption);
    return block;
}

} // namespace

ImagingLibraryView::ImagingLibraryView(ImagingLibraryModel::Services services, std::optional<QString>* selectedCategory,
    QWidget* parent)
    : QWidget(parent)
    , m_model(new ImagingLibraryModel(std::move(services), selectedCategory, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    m_progress = new ImagingImportProgressView(m_model->imagingManager(), m_pages);
    m_empty = new KestovaneContentUnavailableView(QStringLiteral("No Imaging Loaded"), QStringLiteral("waveform.slash"),
        QStringLiteral("Select an imaging folder in Settings to get started."), m_pages);
    m_split = new QSplitter(Qt::Horizontal, m_pages);
    m_split->setChildrenCollapsible(false);
    m_sidebar = new ImagingCategorySidebarView(*m_model, m_split);
    m_split->addWidget(m_sidebar);
    m_split->addWidget(makeCartPane());
    m_split->setStretchFactor(1, 1);
    m_split->setSizes({200, 800});
    for (QWidget* page : {static_cast<QWidget*>(m_progress), m_empty, static_cast<QWidget*>(m_split)}) {
        m_pages->addWidget(page);
    }

    m_space = new SpaceKeyInterceptor(this);
    m_space->onSpace = [this] { m_model->togglePreview(); };
    m_arrows = new ArrowKeyInterceptor(this);
    m_arrows->onUpArrow = [this] { m_model->moveSelection(-1); };
    m_arrows->onDownArrow = [this] { m_model->moveSelection(1); };
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* add = new QShortcut(keys, this);
        add->setContext(Qt::WidgetWithChildrenShortcut);
        connect(add, &QShortcut::activated, m_model, &ImagingLibraryModel::addSelectedToPlayoutLog);
    }
    const auto syncKeys = [this] {
        m_space->isEnabled = m_model->isKeyboardActive();
        m_arrows->isEnabled = m_model->isKeyboardActive();
        m_space->isSearchFocused = m_model->isSearchFocused();
        m_arrows->isSearchFocused = m_model->isSearchFocused();
    };
    connect(m_model, &ImagingLibraryModel::keyboardActiveChanged, this, syncKeys);
    connect(m_model, &ImagingLibraryModel::searchFocusChanged, this, syncKeys);
    connect(m_model, &ImagingLibraryModel::hostWindowChanged, this, [this] {
        m_space->setWindow(m_model->hostWindow());
        m_arrows->setWindow(m_model->hostWindow());
    });
    syncKeys();

    connect(m_model, &ImagingLibraryModel::contentChanged, this, &ImagingLibraryView::syncContent);
    connect(m_model, &ImagingLibraryModel::visibleItemsChanged, this, &ImagingLibraryView::syncHeader);
    connect(m_model, &ImagingLibraryModel::storeChanged, this, &ImagingLibraryView::syncHeader);
    connect(m_model, &ImagingLibraryModel::selectedCategoryChanged, this, [this] {
        syncHeader();
        syncSelectionBar();
        syncSearchField();
    });
    connect(m_model, &ImagingLibraryModel::selectionChanged, this, [this] {
        syncSelectionBar();
        syncPreviewStrip();
    });
    auto* scroller = new SelectedRowScroller(
        m_table,
        [this] {
            const std::optional<QUuid>& id = m_model->selectedItemID();
            const QList<ImagingItem>& items = m_model->visibleItems();
            const auto found = std::find_if(items.cbegin(), items.cend(), [&](const ImagingItem& item) { return id && item.id == *id; });
            return found == items.cend() ? -1 : int(found - items.cbegin());
        },
        this);
    // Queued: the table model takes the same signals and must have its rows first.
    connect(m_model, &ImagingLibraryModel::selectionChanged, scroller, &SelectedRowScroller::selectionChanged, Qt::QueuedConnection);
    connect(m_model, &ImagingLibraryModel::visibleItemsChanged, scroller, &SelectedRowScroller::rowsChanged, Qt::QueuedConnection);
    connect(m_model, &ImagingLibraryModel::previewModeChanged, this, &ImagingLibraryView::syncPreviewStrip);
    connect(m_model, &ImagingLibraryModel::searchTextChanged, this, &ImagingLibraryView::syncSearchField);
    connect(m_model, &ImagingLibraryModel::searchFocusRequested, this, [this] {
        syncSearchField();
        m_search->setFocus(Qt::ShortcutFocusReason);
    });
    connect(m_model, &ImagingLibraryModel::searchFocusChanged, this, [this] {
        if (!m_model->isSearchFocused() && m_search->hasFocus()) {
            m_search->clearFocus();
        }
    });
    connect(m_model, &ImagingLibraryModel::categoryEditorRequested, this, &ImagingLibraryView::openCategoryEditor);
    UserDefaults& defaults = UserDefaults::standard();
    defaults.observe(QString::fromLatin1(kRowWidthKey), this, [this] { applyRowWidth(); });
    defaults.observe(QString::fromLatin1(kPreviewBadgeColorKey), this, [this] { syncPreviewStrip(); });

    applyRowWidth();
    syncContent();
    syncHeader();
    syncSelectionBar();
    syncPreviewStrip();
    syncSearchField();
}

QWidget* ImagingLibraryView::makeCartPane()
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
    column->addWidget(divider(pane));
    column->addWidget(makeSelectionBar());
    makeTable();
    column->addWidget(m_table, 1);
    m_previewDivider = divider(pane);
    column->addWidget(m_previewDivider);
    m_previewStrip = new ImagingPreviewStatusOverlay(pane);
    column->addWidget(m_previewStrip);
    m_previewStrip->hide();
    m_previewReveal = new SlideInReveal(m_previewStrip, Clock::shared(), this);
    return pane;
}

QWidget* ImagingLibraryView::makeHeader()
{
    auto* header = new QWidget(this);
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::appBackground));
    header->setPalette(palette);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    m_heading = new LibraryTabHeading(header);
    row->addWidget(m_heading, 1);
    auto* totals = new QHBoxLayout;
    totals->setSpacing(10);
    totals->addWidget(totalBlock(header, QStringLiteral("Total"), m_totalNumber));
    totals->addWidget(totalBlock(header, QStringLiteral("Shown"), m_shownNumber));
    row->addLayout(totals);
    column->addLayout(row);

    const SearchFieldBox search = makeSearchFieldBox(header, QStringLiteral("imagingSearchBox"));
    m_search = search.field;
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, m_model, &ImagingLibraryModel::setSearchText);
    m_search->installEventFilter(this);
    column->addWidget(search.box);
    return header;
}

QWidget* ImagingLibraryView::makeSelectionBar()
{
    m_selectionBar = new QWidget(this);
    m_selectionBar->setObjectName(QStringLiteral("imagingSelectionBar"));
    m_selectionBar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(m_selectionBar);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    auto* mark = new QLabel(m_selectionBar);
    mark->setObjectName(QStringLiteral("selectionMark"));
    mark->setPixmap(SymbolIcons::pixmap(QStringLiteral("checkmark.circle.fill"), QSize(12, 12), namedColor(NamedColor::accent),
        devicePixelRatioF()));
    row->addWidget(mark);
    m_selectionCount = TypeScale::label(QString(), TextStyle{11, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), m_selectionBar);
    row->addWidget(m_selectionCount);
    row->addStretch(1);
    auto* add = new QPushButton(symbol(QStringLiteral("plus.circle"), NamedColor::white), QStringLiteral("Add to Log"),
        m_selectionBar);
    add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 5px; "
                                      "padding: 3px 10px; font-size: 11px; font-weight: 600; }")
                           .arg(namedColor(NamedColor::accent).name()));
    connect(add, &QPushButton::clicked, m_model, &ImagingLibraryModel::addSelectedToPlayoutLog);
    row->addWidget(add);
    m_categoryMenuButton = new QToolButton(m_selectionBar);
    m_categoryMenuButton->setText(QStringLiteral("Category"));
    m_categoryMenuButton->setIcon(symbol(QStringLiteral("folder")));
    m_categoryMenuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_categoryMenuButton->setAutoRaise(true);
    m_categoryMenuButton->setPopupMode(QToolButton::InstantPopup);
    m_categoryMenuButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 11px; }")
                                            .arg(rgba(namedColor(NamedColor::secondaryLabel))));
    auto* categoryMenu = new QMenu(m_categoryMenuButton);
    connect(categoryMenu, &QMenu::aboutToShow, this, [this, categoryMenu] { fillCategoryMenu(*categoryMenu); });
    m_categoryMenuButton->setMenu(categoryMenu);
    row->addWidget(m_categoryMenuButton);
    auto* clear = new QToolButton(m_selectionBar);
    clear->setAutoRaise(true);
    clear->setIcon(symbol(QStringLiteral("xmark.circle")));
    clear->setToolTip(QStringLiteral("Clear Selection"));
    connect(clear, &QToolButton::clicked, m_model, &ImagingLibraryModel::clearSelection);
    row->addWidget(clear);
    return m_selectionBar;
}

void ImagingLibraryView::makeTable()
{
    m_tableModel = new ImagingCartTableModel(*m_model, this);
    m_table = new QTableView(this);
    m_table->setModel(m_tableModel);
    m_table->setItemDelegate(new ImagingCartRowDelegate(m_table));
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setMouseTracking(true);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(ImagingCartRowDelegate::kRowHeight);
    QHeaderView* header = m_table->horizontalHeader();
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(true);
    header->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; color: %2; padding: 7px 6px; border: none; "
                                         "border-bottom: 1px solid %3; font-size: 11px; font-weight: 600; }")
                              .arg(namedColor(NamedColor::controlBackground).name(),
                                  rgba(namedColor(NamedColor::secondaryLabel)), rgba(namedColor(NamedColor::tertiaryLabel), 0.5)));
    QPalette palette = m_table->palette();
    palette.setColor(QPalette::Base, namedColor(NamedColor::panelBackground));
    m_table->setPalette(palette);
    m_table->viewport()->installEventFilter(this);
}

void ImagingLibraryView::applyRowWidth()
{
    const UserDefaults& defaults = UserDefaults::standard();
    const QString key = QString::fromLatin1(kRowWidthKey);
    const double stored = defaults.object(key).isValid() ? defaults.doubleForKey(key) : kDefaultRowWidth;
    const int width = int(std::clamp(std::isfinite(stored) ? stored : kDefaultRowWidth, 120.0, 800.0));
    QHeaderView* header = m_table->horizontalHeader();
    header->resizeSection(ImagingCartTableModel::titleColumn, width + kCellPadding);
    header->resizeSection(ImagingCartTableModel::typeColumn, 130 + kCellPadding);
    header->resizeSection(ImagingCartTableModel::categoryColumn, 150 + kCellPadding);
}

QLabel* ImagingLibraryView::headerTitleLabel() const
{
    return m_heading->titleLabel();
}

QLabel* ImagingLibraryView::headerCountLabel() const
{
    return m_heading->countLabel();
}

QWidget* ImagingLibraryView::currentContent() const
{
    return m_pages->currentWidget();
}

void ImagingLibraryView::syncContent()
{
    switch (m_model->content()) {
    case ImagingLibraryModel::Content::importing:
        m_pages->setCurrentWidget(m_progress);
        m_progress->refresh();
        return;
    case ImagingLibraryModel::Content::carts:
        m_pages->setCurrentWidget(m_split);
        return;
    case ImagingLibraryModel::Content::empty:
        m_pages->setCurrentWidget(m_empty);
        return;
    }
}

void ImagingLibraryView::syncHeader()
{
    const QColor color = m_model->headerColor();
    const int shown = int(m_model->visibleItems().size());
    m_heading->setContent(m_model->headerSymbol(), color, m_model->headerTitle(), countedNoun(shown, QStringLiteral("cart"), QStringLiteral("carts")) + QStringLiteral(" ready"));
    ImagingManager* store = m_model->imagingManager();
    m_totalNumber->setText(QString::number(store ? store->items().size() : 0));
    TypeScale::setTextColor(m_totalNumber, namedColor(NamedColor::accent));
    m_shownNumber->setText(QString::number(shown));
    TypeScale::setTextColor(m_shownNumber, color);
}

void ImagingLibraryView::syncSearchField()
{
    if (m_search->text() != m_model->searchText()) {
        m_search->setText(m_model->searchText());
    }
    m_search->setPlaceholderText(m_model->searchPrompt());
}

void ImagingLibraryView::syncSelectionBar()
{
    const qsizetype count = m_model->selectedItemIDs().size();
    m_selectionBar->setVisible(count >= 2);
    const QColor tint = m_model->headerColor();
    m_selectionBar->setStyleSheet(QStringLiteral("#imagingSelectionBar { background: %1; border-bottom: 1px solid %2; }")
                                      .arg(rgba(tint, 0.1), rgba(namedColor(NamedColor::tertiaryLabel), 0.5)));
    m_selectionCount->setText(QStringLiteral("%1 selected").arg(count));
    TypeScale::setTextColor(m_selectionCount, tint);
}

void ImagingLibraryView::syncPreviewStrip()
{
    const bool on = m_model->isPreviewMode();
    m_previewDivider->setVisible(on);
    m_previewReveal->setShown(on);
    const std::optional<ImagingItem> current = m_model->currentItem();
    ImagingPreviewStatusOverlay::Content content;
    content.isActive = on;
    content.icon = on ? QStringLiteral("speaker.wave.3.fill") : QStringLiteral("waveform");
    content.accentHex = UserDefaults::standard().stringForKey(QString::fromLatin1(kPreviewBadgeColorKey)).value_or(kDefaultBadgeColor);
    content.title = current ? current->title : QStringLiteral("Select imaging");
    content.subtitle = m_model->selectionSummaryText();
    content.primaryLabel = on ? QStringLiteral("Stop") : QStringLiteral("Preview");
    content.primarySystemImage = on ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
    content.primaryAction = [this] { m_model->togglePreview(); };
    content.secondaryLabel = QStringLiteral("Add");
    content.secondarySystemImage = QStringLiteral("plus");
    content.secondaryAction = [this] { m_model->addSelectedToPlayoutLog(); };
    content.secondaryEnabled = current.has_value();
    m_previewStrip->setContent(std::move(content));
}

void ImagingLibraryView::fillCategoryMenu(QMenu& menu)
{
    menu.clear();
    menu.addAction(QStringLiteral("None"), this, [this] { m_model->assignCategoryToSelection(std::nullopt); });
    if (ImagingManager* store = m_model->imagingManager()) {
        for (const QString& name : store->allCategoryNames()) {
            menu.addAction(shownAsWritten(name), this, [this, name] { m_model->assignCategoryToSelection(name); });
        }
    }
}

QMenu* ImagingLibraryView::makeRowMenu(const ImagingItem& cart, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QList<ImagingItem> targets = m_model->actionTargets(cart);
    menu->addAction(symbol(QStringLiteral("plus.circle")),
        targets.size() >= 2 ? QStringLiteral("Add Selected to Playout Log") : QStringLiteral("Add to Playout Log"), this,
        [this, targets] { m_model->addItemsToPlayoutLog(targets); });
    menu->addSeparator();
    menu->addAction(symbol(QStringLiteral("play.circle")), QStringLiteral("Preview"), this,
        [this, cart] { m_model->previewCart(cart); });
    menu->addSeparator();
    QMenu* categories = menu->addMenu(QStringLiteral("Custom Category"));
    categories->addAction(QStringLiteral("None"), this, [this, targets] { m_model->assignCategory(std::nullopt, targets); });
    if (ImagingManager* store = m_model->imagingManager()) {
        for (const QString& name : store->allCategoryNames()) {
            categories->addAction(shownAsWritten(name), this, [this, name, targets] { m_model->assignCategory(name, targets); });
        }
    }
    return menu;
}

void ImagingLibraryView::openCategoryEditor()
{
    if (m_editor) {
        m_editor->close();
    }
    const ImagingCustomCategory category = m_model->editingCustomCategory();
    ImagingManager* store = m_model->imagingManager();
    const bool publishes = store && store->categoryPublishesMetadata(category.name);
    m_editor = new ImagingCategoryEditorSheet(category, publishes,
        [this](const ImagingCustomCategory& edited, bool publishesMetadata) {
            return m_model->saveEditedCategory(edited, publishesMetadata) == ImagingLibraryModel::SaveResult::saved;
        },
        this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->open();
}

void ImagingLibraryView::startDrag(const ImagingItem& cart)
{
    std::unique_ptr<QMimeData> data = m_model->makeDragMimeData(cart);
    auto* drag = new QDrag(m_table);
    drag->setMimeData(data.release());
    drag->exec(Qt::CopyAction);
}

bool ImagingLibraryView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search) {
        if (const std::optional<bool> focused = focusChange(event)) {
            m_model->setSearchFocused(*focused);
        }
        return false;
    }
    if (watched != m_table->viewport()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        m_pressPosition = mouse->position().toPoint();
        m_pressedCart = m_tableModel->cartAt(m_table->indexAt(m_pressPosition).row());
        if (!m_pressedCart) {
            m_model->focusCartList();
        }
        // The table takes no focus, so the tab itself does: the search field lets go, and the
        // tab's shortcuts (Ctrl+Return) act on the carts just clicked.
        setFocus(Qt::MouseFocusReason);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && m_pressedCart) {
            const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier)
                || mouse->modifiers().testFlag(Qt::ShiftModifier);
            m_model->selectItem(m_pressedCart->id, shift);
        }
        m_pressedCart.reset();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const std::optional<ImagingItem> under = m_tableModel->cartAt(m_table->indexAt(mouse->position().toPoint()).row());
        if (under) {
            m_model->updateHoveredItem(under->id, true);
        } else if (const std::optional<QUuid> hovered = m_model->hoveredItemID()) {
            m_model->updateHoveredItem(*hovered, false);
        }
        if (m_pressedCart && mouse->buttons().testFlag(Qt::LeftButton)
            && (mouse->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            const ImagingItem cart = *m_pressedCart;
            m_pressedCart.reset();
            startDrag(cart);
        }
        return false;
    }
    case QEvent::Leave:
        if (const std::optional<QUuid> hovered = m_model->hoveredItemID()) {
            m_model->updateHoveredItem(*hovered, false);
        }
        return false;
    case QEvent::ContextMenu: {
        auto* context = static_cast<QContextMenuEvent*>(event);
        if (const std::optional<ImagingItem> cart = m_tableModel->cartAt(m_table->indexAt(context->pos()).row())) {
            QMenu* menu = makeRowMenu(*cart, this);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(context->globalPos());
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void ImagingLibraryView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->setHostWindow(window());
    syncContent();
}

void ImagingLibraryView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model->setHostWindow(nullptr);
    m_model->viewDidDisappear();
}

bool ImagingLibraryView::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange && isVisible()) {
        m_model->setHostWindow(window());
    }
    return QWidget::event(event);
}

} // namespace kestovane
