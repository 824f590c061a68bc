/*
 * Shows a strip with the number of selected songs and the actions for them. The selection stays in
 * the pane model: the buttons and the folder menu call the model, and its selectionChanged signal
 * runs sync, which rewrites the count and shows or hides the strip.
 */
#include "library/views/SelectionActionBarView.h"

#include "library/views/LibraryPaneModel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/ShownAsWritten.h"
#include "platform/views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace kestovane {

// The pane is held by reference, so it must live as long as the bar can be used.
SelectionActionBarView::SelectionActionBarView(LibraryPaneModel& pane, QWidget* parent)
    : QWidget(parent)
    , m_pane(pane)
{
    const QColor accent = namedColor(NamedColor::accent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);

    auto* mark = new QLabel(this);
    mark->setPixmap(SymbolIcons::pixmap(QStringLiteral("checkmark.circle.fill"), QSize(12, 12), accent, devicePixelRatioF()));
    row->addWidget(mark);
    m_count = new QLabel(this);
    QFont caption = m_count->font();
    caption.setPixelSize(11);
    caption.setWeight(QFont::DemiBold);
    m_count->setFont(caption);
    m_count->setStyleSheet(QStringLiteral("color: %1;").arg(accent.name()));
    row->addWidget(m_count);
    row->addStretch(1);

    m_add = new QPushButton(SymbolIcons::icon(QStringLiteral("plus.circle"), Qt::white, QSize(12, 12)), QStringLiteral("Add to Log"), this);
    m_add->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; padding: 3px 9px; }").arg(accent.name()));
    connect(m_add, &QPushButton::clicked, &m_pane, &LibraryPaneModel::addSelectedSongsToLog);
    row->addWidget(m_add);

    m_folder = new QToolButton(this);
    m_folder->setText(QStringLiteral("Folder"));
    m_folder->setIcon(SymbolIcons::icon(QStringLiteral("folder"), namedColor(NamedColor::primaryLabel), QSize(12, 12)));
    m_folder->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_folder->setAutoRaise(true);
    // A click opens the menu straight away; the button has no action of its own.
    m_folder->setPopupMode(QToolButton::InstantPopup);
    m_folder->setMenu(new QMenu(m_folder));
    // Filled again at each opening, so folders added or renamed since the last time are right.
    connect(m_folder->menu(), &QMenu::aboutToShow, this, &SelectionActionBarView::fillFolderMenu);
    fillFolderMenu();
    row->addWidget(m_folder);

    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(SymbolIcons::icon(QStringLiteral("xmark.circle"), namedColor(NamedColor::secondaryLabel), QSize(14, 14)));
    m_clear->setToolTip(QStringLiteral("Clear selection"));
    connect(m_clear, &QToolButton::clicked, &m_pane, &LibraryPaneModel::clearSongSelection);
    row->addWidget(m_clear);

    connect(&m_pane, &LibraryPaneModel::selectionChanged, this, &SelectionActionBarView::sync);
    sync();
}

void SelectionActionBarView::fillFolderMenu()
{
    QMenu* menu = m_folder->menu();
    menu->clear();
    // No folder name means the songs are taken out of their folder.
    menu->addAction(QStringLiteral("None"), this, [this] { m_pane.assignSelectionToFolder(std::nullopt); });
    // Without a library the menu offers "None" alone.
    if (MusicLibraryManager* library = m_pane.library()) {
        for (const MusicCustomBucket& bucket : library->customBuckets()) {
            // The name is copied into the action, since the bucket is gone once the loop ends. The
            // label passes through shownAsWritten, but the pane gets the stored name.
            menu->addAction(shownAsWritten(bucket.name), this, [this, name = bucket.name] { m_pane.assignSelectionToFolder(name); });
        }
    }
}

void SelectionActionBarView::sync()
{
    const qsizetype count = m_pane.selectedSongIDs().size();
    m_count->setText(QStringLiteral("%1 selected").arg(count));
    // One selected song leaves the strip hidden, two bring it up. The explicit hide also holds
    // when the parent is shown later.
    setVisible(count >= 2);
}

void SelectionActionBarView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), namedColor(NamedColor::accent, 0.1));
    // A line on the last pixel row: at a height of 30 it is drawn at y = 29.
    painter.fillRect(QRect(0, height() - 1, width(), 1), namedColor(NamedColor::tertiaryLabel, 0.5));
}

} // namespace kestovane
