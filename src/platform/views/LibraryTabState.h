#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace kestovane {

// What every category tab of the library keeps beside its rows: the window it sits in, whether the
// keyboard drives it, the chosen category (the library pane's field when one is given, so it
// outlives the tab), the search text and whether the search field holds the keyboard. A change of
// category or search refreshes the tab's rows, then its selection follows them. Main thread only.
class LibraryTabState : public QObject {
    Q_OBJECT
public:
    QWidget* hostWindow() const { return m_hostWindow; }
    void setHostWindow(QWidget* window);
    bool isKeyboardActive() const { return m_isKeyboardActive; }
    void setKeyboardActive(bool active);

    const std::optional<QString>& selectedCategory() const { return *m_selectedCategory; }
    void setSelectedCategory(const std::optional<QString>& name);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    bool isSearchFocused() const { return m_isSearchFocused; }
    void setSearchFocused(bool focused);
    // The pane's request counter for this tab's search field; a change empties the field and
    // focuses it.
    void setSearchFocusRequest(int request);
    // The counter as the pane holds it when the tab is made: no request is pending.
    void setSearchFocusRequestBaseline(int request) { m_searchFocusRequest = request; }

signals:
    void hostWindowChanged();
    void keyboardActiveChanged();
    void selectedCategoryChanged();
    void searchTextChanged();
    void searchFocusChanged();
    void searchFocusRequested();

protected:
    // `selectedCategory` is where the chosen category is kept; the tab keeps its own when none is
    // given.
    explicit LibraryTabState(std::optional<QString>* selectedCategory, QObject* parent);

    // Takes the keyboard and tells the other panes so.
    void takeKeyboard();
    // A click in the rows outside any row: the search field lets go of the keyboard.
    void takeKeyboardFromSearch();

    // The rows shown follow the category and the search text.
    virtual void refreshVisibleRows() = 0;
    virtual void followVisibleRows() = 0;

private:
    std::optional<QString> m_ownSelectedCategory;
    std::optional<QString>* m_selectedCategory;
    QPointer<QWidget> m_hostWindow;
    QString m_searchText;
    bool m_isSearchFocused = false;
    int m_searchFocusRequest = 0;
    bool m_isKeyboardActive = true;
};

} // namespace kestovane
