/*
 * Builds the imaging tab and keeps its widgets in step with one model, which it owns. Three pages
 * share a stack: the import progress, the empty message, and the split of sidebar and cart table.
 * User actions go to the model as calls; the model's signals come back to sync methods, which read
 * its current state and write it to the header, search field, selection bar and preview strip.
 * Mouse events on the table are interpreted here, so that click, range selection, hover and drag
 * act on the model's selection.
 */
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
#include "platform/views/LibraryTabHeading.h"
#include "platform/views/ShownAsWritten.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/KestovaneContentUnavailableView.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "platform/views/SymbolIcons.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

// The title column's width when none is stored or the stored number is not finite.
constexpr double kDefaultRowWidth = 280;
// Added to each column's width on top of the space meant for its content.
constexpr int kCellPadding = 12;

// Writes a colour with its alpha first, as "#AARRGGBB", a form that Qt style sheets read, so
// translucent colours survive the way into them.
QString hexArgb(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QString rgba(QColor color, double opacity = 1.0)
{
    // Scales the alpha the colour already has and does not replace it: a colour at 0.5 with an
    // opacity of 0.5 comes out at 0.25.
    color.setAlphaF(float(color.alphaF() * opacity));
    return hexArgb(color);
}

// A trailing-aligned column: a number over its upper-case label.
QWidget* totalBlock(QWidget* parent, const QString& label, QLabel*& number)
{
    auto* block = new QWidget(parent);
    block->setMinimumWidth(48);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // Left blank here and handed back through the reference parameter, so that the caller can fill
    // in the number later.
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

// Creates the model first, because the sidebar and the pages are built from it, then the pages,
// then the connections, and last brings every part up to date.
ImagingLibraryView::ImagingLibraryView(ImagingLibraryModel::Services services, std::optional<QString>* selectedCategory,
    QWidget* parent)
    : CategoryTabFrame({.sidebarWidth = 200, .narrowSidebarWidth = ImagingCategorySidebarView::kMinimumWidth, .filledDividers = true,
                           .styleColor = hexArgb},
          parent)
    , m_model(new ImagingLibraryModel(std::move(services), selectedCategory, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages);

    m_progress = new ImagingImportProgressView(m_model->imagingManager(), m_pages);
    m_empty = new KestovaneContentUnavailableView(QStringLiteral("No Imaging Loaded"), QStringLiteral("waveform.slash"),
        QStringLiteral("Select an imaging folder in Settings to get started."), m_pages);
    makeSplit(m_pages, [this](QSplitter* split) {
        m_sidebar = new ImagingCategorySidebarView(*m_model, split);
        return m_sidebar;
    });
    // The order in the stack carries no meaning, since pages are chosen by widget and not by
    // index.
    for (QWidget* page : {static_cast<QWidget*>(m_progress), m_empty, static_cast<QWidget*>(split())}) {
        m_pages->addWidget(page);
    }

    // Gives the shared frame the actions it can ask for; each goes straight to the model, so a key
    // press and a button end in the same method.
    attach(*m_model, {.togglePreview = [this] { m_model->togglePreview(); },
                         .moveSelection = [this](int step) { m_model->moveSelection(step); },
                         .addSelection = [this] { m_model->addSelectedToPlayoutLog(); },
                         .disappear = [this] { m_model->viewDidDisappear(); }});

    connect(m_model, &ImagingLibraryModel::contentChanged, this, &ImagingLibraryView::syncContent);
    connect(m_model, &ImagingLibraryModel::visibleItemsChanged, this, &ImagingLibraryView::syncHeader);
    connect(m_model, &ImagingLibraryModel::storeChanged, this, &ImagingLibraryView::syncHeader);
    // The category decides the header's title and colour, the tint of the selection bar and the
    // prompt of the search field, so all three follow it.
    connect(m_model, &ImagingLibraryModel::selectedCategoryChanged, this, [this] {
        syncHeader();
        syncSelectionBar();
        syncSearchField();
    });
    // The strip names the current cart, so it has to follow the selection as well as preview mode.
    connect(m_model, &ImagingLibraryModel::selectionChanged, this, [this] {
        syncSelectionBar();
        syncPreviewStrip();
    });
    // Finds the row anew on each call, because a search or a category change moves the carts. It
    // gives -1 when nothing is current or the current cart is filtered out.
    auto* scroller = new SelectedRowScroller(
        table(),
        [this] {
            const std::optional<QUuid>& id = m_model->selectedItemID();
            const QList<ImagingItem>& items = m_model->visibleItems();
            const auto found = std::find_if(items.cbegin(), items.cend(), [&](const ImagingItem& item) { return id && item.id == *id; });
            return found == items.cend() ? -1 : int(found - items.cbegin());
        },
        this);
    // Queued: the table model takes the same signals and must have its rows first.
    connect(m_model, &ImagingLibraryModel::selectionChanged, scroller, &SelectedRowScroller::selectionChanged, Qt::QueuedConnection);
    // Queued for the same reason as the line above: a row number is of use only once the table has
    // its new rows.
    connect(m_model, &ImagingLibraryModel::visibleItemsChanged, scroller, &SelectedRowScroller::rowsChanged, Qt::QueuedConnection);
    connect(m_model, &ImagingLibraryModel::previewModeChanged, this, &ImagingLibraryView::syncPreviewStrip);
    connect(m_model, &ImagingLibraryModel::categoryEditorRequested, this, &ImagingLibraryView::openCategoryEditor);
    // A new width in the defaults is applied while the tab is open, with no need to build it
    // again.
    UserDefaults::standard().observe(QString::fromLatin1(kRowWidthKey), this, [this] { applyRowWidth(); });

    // The model filled its carts in its own constructor, before any of these connections existed,
    // so the first state has to be fetched by hand.
    applyRowWidth();
    syncContent();
    syncHeader();
    syncSelectionBar();
    syncPreviewStrip();
    syncSearchField();
}

// Creates the two number labels and the search box. The numbers stay blank until syncHeader writes
// them, so this must run before the first sync.
QWidget* ImagingLibraryView::makeHeader()
{
    const HeaderParts parts = makeHeaderFrame(14);
    auto* totals = new QHBoxLayout;
    totals->setSpacing(10);
    totals->addWidget(totalBlock(parts.header, QStringLiteral("Total"), m_totalNumber));
    totals->addWidget(totalBlock(parts.header, QStringLiteral("Shown"), m_shownNumber));
    parts.row->addLayout(totals);

    const SearchFieldBox search = makeSearch(parts.header, QStringLiteral("imagingSearchBox"));
    search.field->setClearButtonEnabled(true);
    parts.column->addWidget(search.box);
    return parts.header;
}

QWidget* ImagingLibraryView::makeSelectionBar()
{
    // The bar's controls get their actions as callbacks: add the selection, clear it, and fill the
    // category menu.
    m_selectionBar = makeSelectionBarFrame(QStringLiteral("imagingSelectionBar"), namedColor(NamedColor::primaryLabel),
        [this] { m_model->addSelectedToPlayoutLog(); }, [this] { m_model->clearSelection(); },
        [this](QMenu& menu) { fillCategoryMenu(menu); });
    m_selectionBar.mark->setObjectName(QStringLiteral("selectionMark"));
    // Drawn for the screen's pixel ratio, so the 12 by 12 mark stays sharp on a high-density
    // display.
    m_selectionBar.mark->setPixmap(SymbolIcons::pixmap(QStringLiteral("checkmark.circle.fill"), QSize(12, 12),
        namedColor(NamedColor::accent), devicePixelRatioF()));
    m_selectionBar.categoryButton->setIcon(SymbolIcons::icon(QStringLiteral("folder"), namedColor(NamedColor::secondaryLabel)));
    m_selectionBar.categoryButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return m_selectionBar.bar;
}

// The table model reads the carts from the library model, so the table holds no list that could
// differ from the one the selection uses.
QTableView* ImagingLibraryView::makeTable()
{
    m_tableModel = new ImagingCartTableModel(*m_model, this);
    QTableView* table = makeItemTable(m_tableModel, new ImagingCartRowDelegate(this), ImagingCartRowDelegate::kRowHeight,
        {.background = namedColor(NamedColor::controlBackground).name(),
            .text = rgba(namedColor(NamedColor::secondaryLabel)),
            .border = rgba(namedColor(NamedColor::tertiaryLabel), 0.5)});
    // A bar that is always there keeps the viewport's width the same when a search shortens the
    // list, so the columns do not jump.
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return table;
}

// Turns the stored title width into the four column widths. With nothing stored, the title gets
// 280 + 12 = 292; a stored 50 is raised to 120 and gives 132; a stored 1000 is cut to 800 and
// gives 812.
void ImagingLibraryView::applyRowWidth()
{
    const UserDefaults& defaults = UserDefaults::standard();
    const QString key = QString::fromLatin1(kRowWidthKey);
    // Asks whether a value exists before reading it, so a stored 0 is clamped to 120 and not
    // mistaken for an unset width.
    const double stored = defaults.object(key).isValid() ? defaults.doubleForKey(key) : kDefaultRowWidth;
    // The finite test has to come before the clamp: a NaN would pass through std::clamp unchanged,
    // and converting it to int is undefined.
    const int width = int(std::clamp(std::isfinite(stored) ? stored : kDefaultRowWidth, 120.0, 800.0));
    // Narrower than the design's columns, the title takes what the others leave.
    setColumnWidths({width + kCellPadding, 130 + kCellPadding, 150 + kCellPadding, 76 + kCellPadding},
        {0, 96, 110, 80});
}

QWidget* ImagingLibraryView::currentContent() const
{
    return m_pages->currentWidget();
}

// Shows the page for the model's content. It can be called at any time, since choosing the page
// already shown changes nothing.
void ImagingLibraryView::syncContent()
{
    switch (m_model->content()) {
    case ImagingLibraryModel::Content::importing:
        m_pages->setCurrentWidget(m_progress);
        // Refreshed on each switch to this page, so the page starts from the scan's present state.
        m_progress->refresh();
        return;
    case ImagingLibraryModel::Content::carts:
        m_pages->setCurrentWidget(split());
        return;
    case ImagingLibraryModel::Content::empty:
        m_pages->setCurrentWidget(m_empty);
        return;
    }
}

// Total counts the whole store and Shown only the carts left by category and search: with 200
// carts and a search that matches 12, they read 200 and 12. The colours are set again on each call
// because the category's colour can change with the selection or an edit.
void ImagingLibraryView::syncHeader()
{
    const QColor color = m_model->headerColor();
    const int shown = int(m_model->visibleItems().size());
    heading()->setContent(m_model->headerSymbol(), color, m_model->headerTitle(), countedNoun(shown, QStringLiteral("cart"), QStringLiteral("carts")) + QStringLiteral(" ready"));
    ImagingManager* store = m_model->imagingManager();
    // The manager can be absent or already destroyed, in which case the total is 0.
    m_totalNumber->setText(QString::number(store ? store->items().size() : 0));
    TypeScale::setTextColor(m_totalNumber, namedColor(NamedColor::accent));
    m_shownNumber->setText(QString::number(shown));
    TypeScale::setTextColor(m_shownNumber, color);
}

void ImagingLibraryView::syncSearchField()
{
    // Written only when it differs. While the user types, the model's text comes from this field,
    // and setText would move the cursor to the end in the middle of an edit.
    if (searchField()->text() != m_model->searchText()) {
        searchField()->setText(m_model->searchText());
    }
    searchField()->setPlaceholderText(m_model->searchPrompt());
}

// Counts the selected ids and tints the bar in the header's colour, with a tenth of that colour's
// opacity behind it.
void ImagingLibraryView::syncSelectionBar()
{
    const QColor tint = m_model->headerColor();
    syncSelectionBarFrame(m_selectionBar, m_model->selectedItemIDs().size(), tint, rgba(tint, 0.1),
        rgba(namedColor(NamedColor::tertiaryLabel), 0.5));
}

// Puts the strip's content together from preview mode and the current cart. The two are
// independent: with preview on and nothing selected, it offers Stop beside the text that asks for
// a selection.
void ImagingLibraryView::syncPreviewStrip()
{
    const bool on = m_model->isPreviewMode();
    const std::optional<ImagingItem> current = m_model->currentItem();
    ImagingPreviewStatusOverlay::Content content;
    content.icon = on ? QStringLiteral("speaker.wave.3.fill") : QStringLiteral("waveform");
    content.title = current ? current->title : QStringLiteral("Select imaging");
    content.subtitle = m_model->selectionSummaryText();
    content.primaryLabel = on ? QStringLiteral("Stop") : QStringLiteral("Preview");
    content.primarySystemImage = on ? QStringLiteral("stop.fill") : QStringLiteral("play.fill");
    // The second action needs a cart to work on, so it is off while there is none.
    content.secondaryEnabled = current.has_value();
    showPreviewContent(on, std::move(content));
}

// Fills a menu that is kept and used again, so the old entries are cleared first; otherwise each
// call would add the list once more. Reading the names here picks up categories made since the
// last time.
void ImagingLibraryView::fillCategoryMenu(QMenu& menu)
{
    menu.clear();
    menu.addAction(QStringLiteral("None"), this, [this] { m_model->assignCategoryToSelection(std::nullopt); });
    if (ImagingManager* store = m_model->imagingManager()) {
        for (const QString& name : store->allCategoryNames()) {
            // The label goes through shownAsWritten, while the action captures the name itself,
            // which is the one the store knows.
            menu.addAction(shownAsWritten(name), this, [this, name] { m_model->assignCategoryToSelection(name); });
        }
    }
}

// Builds a new menu for one row, owned by the given parent. The targets are worked out once and
// copied into the actions, so the menu acts on the carts it was opened for even if the selection
// changes meanwhile.
QMenu* ImagingLibraryView::makeRowMenu(const ImagingItem& cart, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const QList<ImagingItem> targets = m_model->actionTargets(cart);
    const QColor plain = namedColor(NamedColor::secondaryLabel);
    menu->addAction(SymbolIcons::icon(QStringLiteral("plus.circle"), plain),
        targets.size() >= 2 ? QStringLiteral("Add Selected to Playout Log") : QStringLiteral("Add to Playout Log"), this,
        [this, targets] { m_model->addItemsToPlayoutLog(targets); });
    menu->addSeparator();
    // Plays only the cart of this row, even when the other entries apply to several.
    menu->addAction(SymbolIcons::icon(QStringLiteral("play.circle"), plain), QStringLiteral("Preview"), this,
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

// Opens the sheet for the category that the model was told to edit, which must be set before the
// request arrives.
void ImagingLibraryView::openCategoryEditor()
{
    // Closes a sheet that is still up, so two editors never work on the model's single edited
    // category.
    if (m_editor) {
        m_editor->close();
    }
    const ImagingCustomCategory category = m_model->editingCustomCategory();
    ImagingManager* store = m_model->imagingManager();
    const bool publishes = store && store->categoryPublishesMetadata(category.name);
    m_editor = new ImagingCategoryEditorSheet(category, publishes,
        [this](const ImagingCustomCategory& edited, bool publishesMetadata) {
            // The sheet learns only whether the save went through; a blank name and a taken one
            // both come back as false.
            return m_model->saveEditedCategory(edited, publishesMetadata) == ImagingLibraryModel::SaveResult::saved;
        },
        this);
    // The sheet deletes itself when closed, so it does not pile up as a child of the tab.
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    m_editor->open();
}

void ImagingLibraryView::startDrag(const ImagingItem& cart)
{
    // Must come before the drag starts, since it also makes the cart the only one selected.
    std::unique_ptr<QMimeData> data = m_model->makeDragMimeData(cart);
    auto* drag = new QDrag(table());
    // The drag takes ownership of the data, so the unique pointer lets go of it here.
    drag->setMimeData(data.release());
    // Runs its own event loop and returns only when the drag ends. It is offered as a copy, so the
    // cart stays in the library.
    drag->exec(Qt::CopyAction);
}

// Reads a click as press and release: the press remembers the cart, the release selects it, and
// enough movement in between makes it a drag. Whatever ends the gesture clears the remembered
// cart, so one press leads to a selection or a drag and not both.
bool ImagingLibraryView::filterTableEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Other buttons pass through untouched, so a right click neither selects nor starts a
        // drag.
        if (mouse->button() != Qt::LeftButton) {
            return false;
        }
        m_pressPosition = mouse->position().toPoint();
        // Below the last row the index is invalid and its row is -1, which gives no cart; the
        // click then only takes the keyboard from the search field.
        m_pressedCart = m_tableModel->cartAt(table()->indexAt(m_pressPosition).row());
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
            // Shift counts if either the keyboard's present state or the event itself reports it.
            const bool shift = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier)
                || mouse->modifiers().testFlag(Qt::ShiftModifier);
            // Selects the cart from the press, not the one under the pointer now, so a small slip
            // onto the next row does not change the choice.
            m_model->selectItem(m_pressedCart->id, shift);
        }
        m_pressedCart.reset();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const std::optional<ImagingItem> under = m_tableModel->cartAt(table()->indexAt(mouse->position().toPoint()).row());
        if (under) {
            m_model->updateHoveredItem(under->id, true);
        } else if (const std::optional<QUuid> hovered = m_model->hoveredItemID()) {
            // Over empty space the hover ends; the model needs only the false here, and repeating
            // it has no effect.
            m_model->updateHoveredItem(*hovered, false);
        }
        // A drag begins once the horizontal and vertical movement add up to the platform's
        // distance. With Qt's usual 10 pixels, 6 across and 4 down are enough, while 5 and 4 still
        // count as a click.
        if (m_pressedCart && mouse->buttons().testFlag(Qt::LeftButton)
            && (mouse->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            // Copied before the reset, which destroys the held cart. The reset comes before the
            // drag because other mouse events can arrive while it runs, and a release must not
            // find a pressed cart.
            const ImagingItem cart = *m_pressedCart;
            m_pressedCart.reset();
            startDrag(cart);
        }
        return false;
    }
    case QEvent::Leave:
        // No further move arrives once the pointer is outside, so the last row would otherwise
        // stay highlighted.
        if (const std::optional<QUuid> hovered = m_model->hoveredItemID()) {
            m_model->updateHoveredItem(*hovered, false);
        }
        return false;
    default:
        return false;
    }
}

// A row without a cart, such as -1 for the empty area, gives no menu.
QMenu* ImagingLibraryView::makeMenuForRow(int row)
{
    const std::optional<ImagingItem> item = m_tableModel->cartAt(row);
    return item ? makeRowMenu(*item, this) : nullptr;
}

void ImagingLibraryView::showEvent(QShowEvent* event)
{
    CategoryTabFrame::showEvent(event);
    // Chooses the page again on each showing and, during a scan, refreshes the progress page too.
    syncContent();
}

} // namespace kestovane
