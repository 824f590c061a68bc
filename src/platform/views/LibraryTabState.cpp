/*
 * Keeps the shared state of a tab and announces changes through signals. The setters return early
 * on an equal value, so listeners hear only of real changes. Changes of category or search text
 * also call the subclass's two row hooks, one on each side of the signal.
 */
#include "platform/views/LibraryTabState.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"

namespace kestovane {

// A field passed in is used in place, not copied, so it must outlive this object.
LibraryTabState::LibraryTabState(std::optional<QString>* selectedCategory, QObject* parent)
    : QObject(parent)
    , m_selectedCategory(selectedCategory ? selectedCategory : &m_ownSelectedCategory)
{
}

void LibraryTabState::setHostWindow(QWidget* window)
{
    if (window == m_hostWindow) {
        return;
    }
    m_hostWindow = window;
    emit hostWindowChanged();
}

void LibraryTabState::setKeyboardActive(bool active)
{
    if (active == m_isKeyboardActive) {
        return;
    }
    m_isKeyboardActive = active;
    emit keyboardActiveChanged();
}

void LibraryTabState::takeKeyboard()
{
    setKeyboardActive(true);
    // Posted even if the keyboard was already active here, with the host window as the sender.
    NotificationCenter::defaultCenter().post(NotificationName::libraryDidBecomeActive, m_hostWindow.data());
}

void LibraryTabState::takeKeyboardFromSearch()
{
    setSearchFocused(false);
    takeKeyboard();
}

void LibraryTabState::setSelectedCategory(const std::optional<QString>& name)
{
    if (name == *m_selectedCategory) {
        return;
    }
    *m_selectedCategory = name;
    // The rows are rebuilt before the signal, so a listener already sees the new list.
    refreshVisibleRows();
    emit selectedCategoryChanged();
    followVisibleRows();
}

void LibraryTabState::setSearchText(const QString& text)
{
    if (text == m_searchText) {
        return;
    }
    m_searchText = text;
    refreshVisibleRows();
    emit searchTextChanged();
    followVisibleRows();
}

void LibraryTabState::setSearchFocused(bool focused)
{
    if (focused == m_isSearchFocused) {
        return;
    }
    m_isSearchFocused = focused;
    emit searchFocusChanged();
}

void LibraryTabState::setSearchFocusRequest(int request)
{
    if (request == m_searchFocusRequest) {
        return;
    }
    m_searchFocusRequest = request;
    setSearchText(QString());
    setSearchFocused(true);
    emit searchFocusRequested();
    // Needed because setSearchText returns early, without following, when the text was already
    // empty.
    followVisibleRows();
}

} // namespace kestovane
