#pragma once

#include "settings/SettingsSection.h"

#include <QHash>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace kestovane {

class SettingsClickableRow;
class SettingsWindowModel;

// The settings window's left column: header, the search field, the pages in their four groups
// (only this list scrolls) and a footer with the page's subtitle or the result count. It keeps no
// state: it shows the model and forwards the operator's choices.
class SettingsSidebar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 238;

    explicit SettingsSidebar(SettingsWindowModel& model, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_searchField; }
    QPushButton* clearButton() const { return m_clearButton; }
    QLabel* footer() const { return m_footer; }
    QScrollArea* pageList() const { return m_pageList; }
    SettingsClickableRow* rowFor(SettingsSection section) const { return m_rows.value(section); }
    // The group titles, in order (for tests).
    QStringList groupTitles() const { return m_groupTitles; }

protected:
    // Escape in the search field ends the search under way; with none, it goes on to the window.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeSearchField();
    QWidget* makePageList();
    SettingsClickableRow* makeRow(SettingsSection section);
    void render();

    SettingsWindowModel& m_model;
    QLineEdit* m_searchField = nullptr;
    QPushButton* m_clearButton = nullptr;
    QScrollArea* m_pageList = nullptr;
    QLabel* m_footer = nullptr;
    QHash<SettingsSection, SettingsClickableRow*> m_rows;
    QHash<SettingsSection, QPair<QLabel*, QLabel*>> m_rowParts;
    QStringList m_groupTitles;
};

} // namespace kestovane
