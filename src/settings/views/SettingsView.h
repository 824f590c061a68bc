#pragma once

#include "settings/SettingsSection.h"
#include "settings/SettingsWindowModel.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QScrollArea;
class QStackedWidget;

namespace kestovane {

class SettingsSearchResultsPage;
class SettingsSidebar;

// The settings window's content: the sidebar, a divider and the detail, which shows the selected
// page or, while the operator searches, the search results. Each page is made at its first visit
// and kept, inside a scroll area with a visible scroll bar (Help without one). A page whose own
// work has not come yet shows its card header alone.
class SettingsView final : public QWidget {
    Q_OBJECT
public:
    // Makes the body of a page; null for the card-header stand-in.
    using PageFactory = std::function<QWidget*(SettingsSection section)>;

    SettingsView(UserDefaults& defaults, AudioSettings* audioSettings, SettingsWindowHooks hooks, PageFactory makePage,
        QWidget* parent = nullptr);

    SettingsWindowModel& model() { return m_model; }
    SettingsSidebar& sidebar() const { return *m_sidebar; }
    SettingsSearchResultsPage& searchResults() const { return *m_results; }
    // The widget the detail shows now (a page's scroll area, Help's page, or the results).
    QWidget* currentDetail() const;
    // The page made for the section, or null before its first visit.
    QWidget* pageFor(SettingsSection section) const { return m_pages.value(section); }
    QScrollArea* scrollAreaFor(SettingsSection section) const { return m_scrollAreas.value(section); }

    // A page with its card header alone.
    static QWidget* makeHeaderOnlyPage(SettingsSection section);

private:
    void showDetail();
    QWidget* detailFor(SettingsSection section);
    static QScrollArea* scrolling(QWidget* content);

    SettingsWindowModel m_model;
    PageFactory m_makePage;
    SettingsSidebar* m_sidebar = nullptr;
    QStackedWidget* m_detail = nullptr;
    SettingsSearchResultsPage* m_results = nullptr;
    QScrollArea* m_resultsScroll = nullptr;
    QHash<SettingsSection, QWidget*> m_pages;
    QHash<SettingsSection, QScrollArea*> m_scrollAreas;
    QHash<SettingsSection, QWidget*> m_details;
};

} // namespace kestovane
