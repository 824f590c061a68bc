/*
 * Puts the sidebar beside a stack of detail widgets and picks which one shows. Both sides share
 * the one model: its changed signal leads to showDetail, which shows the results while a search is
 * active and the selected section's page otherwise. Pages are made on first visit and kept in the
 * stack.
 */
#include "settings/views/SettingsView.h"

#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "settings/views/SettingsRows.h"
#include "settings/views/SettingsSearchResultsPage.h"
#include "settings/views/SettingsSidebar.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kestovane {

SettingsView::SettingsView(UserDefaults& defaults, AudioSettings* audioSettings, SettingsWindowHooks hooks,
    PageFactory makePage, QWidget* parent)
    : QWidget(parent)
    , m_model(defaults, audioSettings, std::move(hooks))
    , m_makePage(std::move(makePage))
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::appBackground));
    setPalette(palette);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_sidebar = new SettingsSidebar(m_model);
    row->addWidget(m_sidebar);
    row->addWidget(makeDivider(nullptr, Qt::Vertical));
    m_detail = new QStackedWidget;
    row->addWidget(m_detail, 1);
    // The results page is the stack's first widget and so becomes current by itself; the
    // showDetail call at the end puts the right one in front.
    m_results = new SettingsSearchResultsPage(m_model);
    m_resultsScroll = scrolling(m_results);
    m_detail->addWidget(m_resultsScroll);
    connect(&m_model, &SettingsWindowModel::changed, this, &SettingsView::showDetail);
    showDetail();
}

QScrollArea* SettingsView::scrolling(QWidget* content)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so wrapped text reflows with the window instead of
    // being cut off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidget(content);
    return scroll;
}

QWidget* SettingsView::makeHeaderOnlyPage(SettingsSection section)
{
    const SettingsSectionInfo& info = settingsSectionInfo(section);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(SettingsRows::cardHeader(info.icon, info.title));
    column->addStretch(1);
    return page;
}

QWidget* SettingsView::detailFor(SettingsSection section)
{
    // A page made earlier is returned as it is, so the factory is not asked again and the page
    // keeps its state between visits.
    if (QWidget* made = m_details.value(section)) {
        return made;
    }
    // Both an unset factory and one that returns null lead to the header-only page, so the stack
    // always gets a widget.
    QWidget* page = m_makePage ? m_makePage(section) : nullptr;
    if (!page) {
        page = makeHeaderOnlyPage(section);
    }
    m_pages.insert(section, page);
    QWidget* detail = page;
    // The docs page goes into the stack bare and has no entry in m_scrollAreas. For other sections
    // m_pages holds the page and m_details the scroll area around it.
    if (section != SettingsSection::docs) {
        QScrollArea* scroll = scrolling(page);
        m_scrollAreas.insert(section, scroll);
        detail = scroll;
    }
    m_details.insert(section, detail);
    m_detail->addWidget(detail);
    return detail;
}

void SettingsView::showDetail()
{
    if (m_model.isSearchActive()) {
        // Rendered before it is brought to the front, so the previous search's rows do not show
        // first.
        m_results->render();
        m_detail->setCurrentWidget(m_resultsScroll);
        return;
    }
    m_detail->setCurrentWidget(detailFor(m_model.selectedSection()));
}

QWidget* SettingsView::currentDetail() const
{
    // For sections other than docs this is the scroll area, not the page inside it.
    return m_detail->currentWidget();
}

} // namespace kestovane
