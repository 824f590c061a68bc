/*
 * Builds the settings window's left column and keeps it in step with the model. Typing, the clear
 * button, Escape and page clicks call the model and leave the widgets alone; the model's changed
 * signal then runs render, which copies the search text, footer and selection back into them. The
 * make functions fill the members that render reads, so they have to run before its first call.
 */
#include "settings/views/SettingsSidebar.h"

#include "platform/views/RoundedPanel.h"
#include "platform/views/SymbolIcons.h"
#include "settings/SettingsWindowModel.h"
#include "settings/views/SettingsClickableRow.h"
#include "settings/views/SettingsRows.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestovane {

using namespace SettingsRows;

SettingsSidebar::SettingsSidebar(SettingsWindowModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // The palette is changed on a copy and set back; with auto fill on, its Window colour paints
    // the column's background.
    palette.setColor(QPalette::Window, namedColor(NamedColor::panelBackground));
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(makeHeader());
    column->addWidget(makeSearchField());
    // The stretch of 1 gives the page list the spare height, which keeps the header and search
    // field at the top and the footer at the bottom.
    column->addWidget(makePageList(), 1);
    m_footer = textLabel({}, fontOf(11), NamedColor::secondaryLabel);
    m_footer->setWordWrap(true);
    column->addWidget(m_footer);
    // Connected after the widgets exist, and followed by one direct call, since the rows have no
    // icons and the footer no text until render has run.
    connect(&m_model, &SettingsWindowModel::changed, this, &SettingsSidebar::render);
    render();
}

QWidget* SettingsSidebar::makeHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* icon = new QLabel;
    const QIcon appIcon(QStringLiteral(":/images/Icon_Red.svg"));
    icon->setPixmap(appIcon.availableSizes().isEmpty() && appIcon.isNull()
            ? SymbolIcons::pixmap(QStringLiteral("radio.fill"), QSize(24, 24), namedColor(NamedColor::red))
            : appIcon.pixmap(24, 24));
    icon->setFixedSize(24, 24);
    row->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(textLabel(QStringLiteral("Settings"), fontOf(20, QFont::Bold), NamedColor::primaryLabel));
    titles->addWidget(textLabel(QStringLiteral("Kestovane"), fontOf(10, QFont::DemiBold), NamedColor::secondaryLabel));
    row->addLayout(titles);
    row->addStretch(1);
    return header;
}

QWidget* SettingsSidebar::makeSearchField()
{
    RoundedPanel* field = cardSurface(12);
    field->setFill(namedColor(NamedColor::controlBackground));
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    row->addWidget(symbolLabel(QStringLiteral("magnifyingglass"), 12, NamedColor::secondaryLabel));
    m_searchField = new QLineEdit;
    m_searchField->setPlaceholderText(QStringLiteral("Search any setting"));
    m_searchField->setFrame(false);
    m_searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    row->addWidget(m_searchField, 1);
    m_clearButton = new QPushButton(SymbolIcons::icon(QStringLiteral("xmark.circle.fill"), namedColor(NamedColor::secondaryLabel)), {});
    m_clearButton->setFlat(true);
    m_clearButton->setAccessibleName(QStringLiteral("Clear search"));
    m_clearButton->setFixedSize(18, 18);
    // The hidden clear button keeps its 18 by 18 place, so the text field does not change width
    // when a search starts or ends.
    QSizePolicy keepRoom = m_clearButton->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_clearButton->setSizePolicy(keepRoom);
    row->addWidget(m_clearButton);
    // Lets eventFilter see the field's key presses before the line edit handles them.
    m_searchField->installEventFilter(this);
    // textEdited fires for the operator's edits but not for setText, so the text that render
    // writes into the field is not sent back to the model.
    connect(m_searchField, &QLineEdit::textEdited, &m_model, &SettingsWindowModel::setSearchText);
    connect(m_clearButton, &QPushButton::clicked, &m_model, [this] { m_model.setSearchText({}); });
    return field;
}

bool SettingsSidebar::eventFilter(QObject* watched, QEvent* event)
{
    // The event type is tested before the cast, which is valid for key events only. Returning true
    // consumes Escape, so it clears the text without also reaching the window; with an empty field
    // the press takes the normal route.
    if (watched == m_searchField && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape
        && !m_searchField->text().isEmpty()) {
        m_model.setSearchText({});
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget* SettingsSidebar::makePageList()
{
    auto* list = new QWidget;
    auto* groups = new QVBoxLayout(list);
    groups->setContentsMargins(0, 0, 0, 6);
    // Dense enough that every page shows whole in a window on a 1280 x 720 screen.
    groups->setSpacing(10);
    for (const SettingsSidebarGroup& group : settingsSidebarGroups()) {
        auto* groupColumn = new QVBoxLayout;
        groupColumn->setSpacing(3);
        QLabel* title = textLabel(group.title, fontOf(11, QFont::Bold), NamedColor::secondaryLabel);
        // The same 12 at the left as the rows' own margin, so a group title lines up with the
        // icons below it.
        title->setContentsMargins(12, 0, 12, 0);
        groupColumn->addWidget(title);
        m_groupTitles.append(group.title);
        for (SettingsSection section : group.sections) {
            groupColumn->addWidget(makeRow(section));
        }
        groups->addLayout(groupColumn);
    }
    groups->addStretch(1);
    m_pageList = new QScrollArea;
    m_pageList->setFrameShape(QFrame::NoFrame);
    // The list follows the viewport's width, which suits the missing horizontal bar. The vertical
    // bar is always present, so the rows keep their width whether or not the list overflows.
    m_pageList->setWidgetResizable(true);
    m_pageList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pageList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_pageList->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    m_pageList->setWidget(list);
    return m_pageList;
}

// Makes one page's row and registers it for render. The icon stays empty here because its colour
// depends on the selection.
SettingsClickableRow* SettingsSidebar::makeRow(SettingsSection section)
{
    const SettingsSectionInfo& info = settingsSectionInfo(section);
    auto* row = new SettingsClickableRow;
    row->setAccessibleName(info.title);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(12);
    auto* icon = new QLabel;
    icon->setFixedWidth(18);
    icon->setAlignment(Qt::AlignCenter);
    auto* title = textLabel(info.title, fontOf(13), NamedColor::secondaryLabel);
    layout->addWidget(icon);
    layout->addWidget(title);
    layout->addStretch(1);
    connect(row, &QAbstractButton::clicked, &m_model, [this, section] { m_model.selectSection(section); });
    // Both hashes must get the same key: render walks m_rows and uses the labels found in
    // m_rowParts without a null check.
    m_rows.insert(section, row);
    m_rowParts.insert(section, {icon, title});
    return row;
}

void SettingsSidebar::render()
{
    // setText moves the cursor to the end, so it is skipped when the field already shows the
    // model's text. Typing x after the m of "mic" gives "mxic", and with the model holding the
    // same text the cursor stays behind the x.
    if (m_searchField->text() != m_model.searchText()) {
        m_searchField->setText(m_model.searchText());
    }
    m_clearButton->setVisible(m_model.isSearchActive());
    m_footer->setText(m_model.footerText());
    // Every row is restyled, not just the two that changed, so no earlier selection has to be
    // remembered. The hash has no fixed order, which does not matter because each row is styled on
    // its own.
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        const bool selected = it.key() == m_model.selectedSection();
        const auto [icon, title] = m_rowParts.value(it.key());
        icon->setPixmap(SymbolIcons::pixmap(settingsSectionInfo(it.key()).icon, QSize(13, 13),
            namedColor(selected ? NamedColor::accent : NamedColor::secondaryLabel)));
        title->setFont(fontOf(13, selected ? QFont::DemiBold : QFont::Medium));
        colorText(title, selected ? NamedColor::primaryLabel : NamedColor::secondaryLabel);
        // Transparent colours remove the fill and outline from a row that was selected before.
        it.value()->setHighlight(selected ? namedColor(NamedColor::accent, 0.16) : QColor(Qt::transparent),
            selected ? namedColor(NamedColor::accent, 0.28) : QColor(Qt::transparent), 10);
    }
}

} // namespace kestovane
