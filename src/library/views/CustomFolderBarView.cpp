/*
 * Shows the library's custom folders as a horizontal row of chips, led by a button for a new
 * folder and a chip for all songs. Clicks and menu actions go to the pane model and change nothing
 * here directly; the model's and the library's signals then rebuild the row. The chips are thus
 * throwaway widgets that mirror the current selection, while the button, the layout and the strip
 * holding them live as long as the bar.
 */
#include "library/views/CustomFolderBarView.h"

#include "library/views/LibraryPaneModel.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "platform/views/SymbolIcons.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>

namespace kestovane {

namespace {

// A capsule: symbol and title, in the folder's colour when chosen and grey otherwise.
class FolderChip final : public QAbstractButton {
public:
    FolderChip(const QString& title, const QString& symbol, const QColor& color, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , m_symbol(symbol)
        , m_color(color)
    {
        setText(title);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFont(TypeScale::font(TypeScale::caption.weighted(QFont::Medium), font()));
    }

    QSize sizeHint() const override
    {
        // Margin, symbol, gap, text and margin: a title 60 pixels wide makes a chip of 98. The
        // paint code uses the same numbers for its positions, so a change here must be made there
        // too.
        return {10 + 12 + 6 + fontMetrics().horizontalAdvance(text()) + 10, fontMetrics().height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor secondary = namedColor(NamedColor::secondaryLabel);
        QColor ground = isChecked() ? m_color : secondary;
        // The grey may be translucent itself, so its own alpha is scaled; a chosen chip gets a
        // fixed 0.18 whatever its colour.
        ground.setAlphaF(isChecked() ? 0.18 : 0.08 * secondary.alphaF());
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, ground);
        QColor symbolColor = isChecked() ? m_color : m_color;
        if (!isChecked()) {
            symbolColor.setAlphaF(0.9 * symbolColor.alphaF());
        }
        // An unknown symbol name draws the folder; the name is never a path.
        const QString symbol = SymbolIcons::hasBundledSymbol(m_symbol) ? m_symbol : QStringLiteral("folder.fill");
        SymbolIcons::paint(painter, QRectF(10, (height() - 12) / 2.0, 12, 12), symbol, symbolColor);
        painter.setPen(isChecked() ? m_color : secondary);
        painter.drawText(rect().adjusted(10 + 12 + 6, 0, -10, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
    QColor m_color;
};

} // namespace

QColor CustomFolderBarView::chipColor(const QString& colorHex)
{
    // Text that is not a readable colour falls back to the secondary grey, so each folder gets a
    // drawable colour.
    return colorFromHex(colorHex).value_or(namedColor(NamedColor::secondaryLabel));
}

CustomFolderBarView::CustomFolderBarView(LibraryPaneModel& pane, QWidget* parent)
    : QWidget(parent)
    , m_pane(pane)
{
    auto* scroll = new QScrollArea(this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* strip = new QWidget(scroll);
    strip->setAutoFillBackground(false);
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(12, 0, 12, 8);
    m_row->setSpacing(8);
    scroll->setWidget(strip);
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Must exist before rebuild and setCompact are called below: the first finds the strip through
    // this button's parent, the second takes the bar's height from its size hint.
    m_newFolder = new QPushButton(SymbolIcons::icon(QStringLiteral("plus"), namedColor(NamedColor::primaryLabel), QSize(11, 11)),
        QStringLiteral("New Folder"), strip);
    m_newFolder->setFont(TypeScale::font(TypeScale::caption.weighted(QFont::Medium), m_newFolder->font()));
    connect(m_newFolder, &QPushButton::clicked, &m_pane, &LibraryPaneModel::beginNewFolder);
    rebuild();
    setCompact(false);
    if (MusicLibraryManager* library = m_pane.library()) {
        // A pane without a library still gets a working bar, with just the button and the "All
        // Songs" chip.
        connect(library, &MusicLibraryManager::customBucketsChanged, this, &CustomFolderBarView::rebuild);
    }
    connect(&m_pane, &LibraryPaneModel::filtersChanged, this, &CustomFolderBarView::rebuild);
}

void CustomFolderBarView::rebuild()
{
    // Later, since a chip's own click can land here; hidden now, so it is never drawn under the new row.
    for (QAbstractButton* chip : std::as_const(m_chips)) {
        chip->hide();
        chip->deleteLater();
    }
    m_chips.clear();
    // Taking an item out and deleting it frees the layout entry, not the widget. That is why the
    // button survives to be added again, and why the chips need their own deletion above.
    while (QLayoutItem* item = m_row->takeAt(0)) {
        delete item;
    }
    QWidget* strip = m_newFolder->parentWidget();
    m_row->addWidget(m_newFolder);
    const std::optional<QString>& selected = m_pane.selectedCustomBucket();
    // Chosen when no folder is selected; clicking it clears the folder filter.
    auto* all = new FolderChip(QStringLiteral("All Songs"), QStringLiteral("music.note.list"),
        namedColor(NamedColor::secondaryLabel), !selected, strip);
    connect(all, &QAbstractButton::clicked, this, [this] { m_pane.setSelectedCustomBucket(std::nullopt); });
    m_chips.append(all);
    m_row->addWidget(all);
    if (MusicLibraryManager* library = m_pane.library()) {
        for (const MusicCustomBucket& bucket : library->customBuckets()) {
            // Marked for its exact name only; the list itself matches folded names.
            auto* chip = new FolderChip(bucket.name, bucket.iconSymbol, chipColor(bucket.colorHex), selected == bucket.name, strip);
            // The name is copied into the closure, since the loop's reference does not outlast the
            // loop and the click comes later.
            connect(chip, &QAbstractButton::clicked, this, [this, name = bucket.name] { m_pane.setSelectedCustomBucket(name); });
            chip->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(chip, &QWidget::customContextMenuRequested, this, [this, chip, bucket](const QPoint& at) {
                // The bar is the menu's parent, not the chip, so a rebuild that deletes the chip
                // leaves an open menu alone. Because popup returns at once, the menu has to delete
                // itself on closing.
                QMenu* menu = makeChipMenu(bucket, this);
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(chip->mapToGlobal(at));
            });
            m_chips.append(chip);
            m_row->addWidget(chip);
        }
    }
    // Takes up the spare width, so a short row stays at the left instead of spreading out.
    m_row->addStretch(1);
}

// Each action carries its own copy of the folder, so it still works if the list is reloaded while
// the menu is open. The parent owns the menu unless the caller arranges an earlier deletion.
QMenu* CustomFolderBarView::makeChipMenu(const MusicCustomBucket& bucket, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    menu->addAction(QStringLiteral("Edit Folder"), this, [this, bucket] { m_pane.editFolder(bucket); });
    menu->addAction(QStringLiteral("Delete Folder"), this, [this, bucket] { m_pane.deleteFolder(bucket); });
    return menu;
}

// Only the space below the row changes. With a button 24 pixels high the bar is 36 high, or 31
// when compact; the margin and the height use the same value so the button is not squeezed.
void CustomFolderBarView::setCompact(bool compact)
{
    const int below = compact ? 3 : 8;
    m_row->setContentsMargins(12, 0, 12, below);
    setFixedHeight(m_newFolder->sizeHint().height() + below + 4);
}

} // namespace kestovane
