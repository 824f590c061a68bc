/*
 * Reacts to notifications and operator actions on the library pane: which tab shows, which song is
 * selected, whether the pane holds the keyboard, and what is auditioned. A notification handler
 * tests the window where it needs to, then calls the same setters that direct actions use, so both
 * routes share one state. Taking the keyboard runs through activateKeyboardFocus, which may also
 * pick a first song and tells the rest of the program with a notification. Auditioning starts from
 * the selected song, works out a trimmed range and hands it to the play callback.
 */
#include "library/views/LibraryPaneModel.h"

#include "audio/AudioPreviewer.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/WindowRouting.h"
#include "playout/SavedSegueStore.h"

#include <algorithm>
#include <cmath>

namespace kestovane {
namespace {

// A missing, NaN, infinite or negative trim counts as no trim: -1.5 gives 0.0, 2.5 stays 2.5.
double usableOrZero(const std::optional<double>& value)
{
    return value && std::isfinite(*value) && *value >= 0 ? *value : 0.0;
}

} // namespace

void LibraryPaneModel::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The strict test also gets the search focus state, unlike the window filter used for the
    // requests further down.
    center.observe(NotificationName::previewShortcutRequested, this, [this](const Notification& note) {
        // The imaging tab answers the same request for its own carts.
        if (m_activeTab == LibraryTab::music && passesStrictWindowTest(note.object(), m_hostWindow, m_isSearchFocused)) {
            togglePreviewMode();
        }
    });
    // This only sets the flag. Calling activateKeyboardFocus here would post the same notification
    // again from inside its own handler.
    center.observe(NotificationName::libraryDidBecomeActive, this, [this](const Notification&) { setKeyboardActive(true); });
    center.observe(NotificationName::playoutLogDidBecomeActive, this, [this](const Notification&) { releaseKeyboardToLog(); });
    center.observe(NotificationName::librarySearchRequested, this, [this](const Notification& note) {
        if (passesWindowFilter(note.object())) {
            focusSearch();
        }
    });
    center.observe(NotificationName::musicLibraryRequested, this, [this](const Notification& note) {
        if (passesWindowFilter(note.object())) {
            setActiveTab(LibraryTab::music);
            activateKeyboardFocus();
        }
    });
    center.observe(NotificationName::imagingLibraryRequested, this, [this](const Notification& note) {
        if (passesWindowFilter(note.object())) {
            setActiveTab(LibraryTab::imaging);
            raiseSearchFocusRequest(LibraryTab::imaging);
        }
    });
    center.observe(NotificationName::voiceTracksLibraryRequested, this, [this](const Notification& note) {
        if (passesWindowFilter(note.object())) {
            setActiveTab(LibraryTab::voiceTracks);
            raiseSearchFocusRequest(LibraryTab::voiceTracks);
        }
    });
    // The store is reloaded before the check, so the decision rests on its present content. With
    // no saved segues the request leaves the current tab and the keyboard alone.
    center.observe(NotificationName::savedSeguesLibraryRequested, this, [this](const Notification& note) {
        if (!passesWindowFilter(note.object())) {
            return;
        }
        reloadSavedSegues();
        if (hasSavedSegues()) {
            setActiveTab(LibraryTab::savedSegues);
            activateKeyboardFocus();
        }
    });
    // When the last saved segue goes while its tab is showing, the pane falls back to the music
    // tab. Other tabs stay as they are.
    center.observe(NotificationName::savedSeguesDidChange, this, [this](const Notification&) {
        reloadSavedSegues();
        if (!hasSavedSegues() && m_activeTab == LibraryTab::savedSegues) {
            setActiveTab(LibraryTab::music);
        }
    });
}

bool LibraryPaneModel::passesWindowFilter(const QObject* object) const
{
    return passesLenientWindowTest(object, m_hostWindow);
}

// Clears the primary song, the selected set and the range anchor along with the keyboard flag, so
// a later activateKeyboardFocus starts again from the first visible song.
void LibraryPaneModel::releaseKeyboardToLog()
{
    setKeyboardActive(false);
    setSelection(std::nullopt, {}, std::nullopt);
}

// The window kept here is what the notification filters compare against and what
// activateKeyboardFocus posts as the sender. Setting the same window again emits nothing.
void LibraryPaneModel::setHostWindow(QWidget* window)
{
    if (window == m_hostWindow) {
        return;
    }
    m_hostWindow = window;
    emit hostWindowChanged();
}

// Gives the pane a selection to act on if it has none: the first visible song becomes primary,
// sole member and anchor at once. An existing selection is kept, even when its song is not among
// the visible ones.
void LibraryPaneModel::activateKeyboardFocus()
{
    setKeyboardActive(true);
    if (!m_selectedSongID && !m_visibleSongIDs.isEmpty()) {
        const QUuid first = m_visibleSongIDs.first();
        setSelection(first, {first}, first);
    }
    NotificationCenter::defaultCenter().post(NotificationName::libraryDidBecomeActive, m_hostWindow.data());
}

void LibraryPaneModel::setSearchFocused(bool focused)
{
    if (focused == m_isSearchFocused) {
        return;
    }
    m_isSearchFocused = focused;
    emit searchFocusChanged();
}

// Requests are counters, not flags, so asking twice for the same tab still changes the value, say
// from 3 to 4, and a view that compares values sees both. The music tab has no counter and returns
// before the signal; focusSearch serves it with searchFocusRequested.
void LibraryPaneModel::raiseSearchFocusRequest(LibraryTab tab)
{
    switch (tab) {
    case LibraryTab::imaging:
        ++m_imagingSearchFocusRequest;
        break;
    case LibraryTab::voiceTracks:
        ++m_voiceTrackSearchFocusRequest;
        break;
    case LibraryTab::savedSegues:
        ++m_savedSegueSearchFocusRequest;
        break;
    case LibraryTab::music:
        return;
    }
    emit tabFocusRequestsChanged();
}

// On the music tab the old search text is cleared as the field takes the focus. The other tabs
// only get their request counter raised.
void LibraryPaneModel::focusSearch()
{
    if (m_activeTab == LibraryTab::music) {
        setSearchFocused(true);
        setSearchText(QString());
        emit searchFocusRequested();
    } else {
        raiseSearchFocusRequest(m_activeTab);
    }
    // The imaging tab takes the keyboard itself when its search field takes the focus.
    if (m_activeTab != LibraryTab::imaging) {
        activateKeyboardFocus();
    }
}

void LibraryPaneModel::leaveSearchField()
{
    setSearchFocused(false);
    activateKeyboardFocus();
}

// Imaging and voice tracks return early, handing the focus to their search field without calling
// activateKeyboardFocus here. Unlike the notification route, choosing saved segues switches to
// that tab even when the store is empty.
void LibraryPaneModel::selectTab(LibraryTab tab)
{
    setActiveTab(tab);
    switch (tab) {
    case LibraryTab::imaging:
    case LibraryTab::voiceTracks:
        raiseSearchFocusRequest(tab);
        return;
    case LibraryTab::savedSegues:
        reloadSavedSegues();
        break;
    case LibraryTab::music:
        break;
    }
    activateKeyboardFocus();
}

// The signal goes out even without a store, so listeners can ask hasSavedSegues again and get
// false.
void LibraryPaneModel::reloadSavedSegues()
{
    if (m_savedSegueStore) {
        m_savedSegueStore->reload();
    }
    emit savedSeguesChanged();
}

bool LibraryPaneModel::hasSavedSegues() const
{
    return m_savedSegueStore && !m_savedSegueStore->segues().isEmpty();
}

// Selects one song, or the run between the anchor and the clicked song. With the anchor at row 5,
// a click on row 2 selects rows 2 to 5 and one on row 7 then selects 5 to 7, because the anchor is
// passed on unchanged. If either end is not visible, the click falls back to a single selection
// with a new anchor.
void LibraryPaneModel::selectSong(const QUuid& id, bool extendRange)
{
    setSearchFocused(false);
    activateKeyboardFocus();
    if (extendRange && m_selectionAnchorSongID) {
        const auto anchor = m_visibleSongIndexLookup.constFind(*m_selectionAnchorSongID);
        const auto target = m_visibleSongIndexLookup.constFind(id);
        if (anchor != m_visibleSongIndexLookup.constEnd() && target != m_visibleSongIndexLookup.constEnd()) {
            const int from = std::min(*anchor, *target);
            const int to = std::max(*anchor, *target);
            QSet<QUuid> range;
            for (int i = from; i <= to; ++i) {
                range.insert(m_visibleSongIDs.at(i));
            }
            setSelection(id, std::move(range), m_selectionAnchorSongID);
            return;
        }
    }
    setSelection(id, {id}, id);
}

void LibraryPaneModel::moveMusicSelection(int step)
{
    if (m_musicMode == MusicLibraryMode::charts) {
        moveChartSelection(step);
        return;
    }
    if (m_visibleSongIDs.isEmpty()) {
        return;
    }
    setSearchFocused(false);
    activateKeyboardFocus();
    const int last = static_cast<int>(m_visibleSongIDs.size()) - 1;
    // This start is kept when the selected song is not in the visible list: moving up enters at
    // the last row, moving down at the first.
    int target = step < 0 ? last : 0;
    if (m_selectedSongID) {
        const auto position = m_visibleSongIndexLookup.constFind(*m_selectedSongID);
        if (position != m_visibleSongIndexLookup.constEnd()) {
            // Clamping stops the cursor at the ends: with 10 songs, a step of 1 from row 9 stays
            // on row 9.
            target = std::clamp(*position + step, 0, last);
        }
    }
    const QUuid id = m_visibleSongIDs.at(target);
    // Must be read before setSelection, which would make the comparison true for every move.
    const bool wasPrimary = m_selectedSongID == id;
    setSelection(id, {id}, id);
    // A move that lands on the song already under the cursor auditions it again.
    if (wasPrimary && m_isPreviewMode) {
        if (const std::optional<Song> song = selectedSong()) {
            previewSong(*song);
        }
    }
}

// Returns a copy, so the caller does not depend on the library's storage. An id that findSong no
// longer knows gives nothing, just like no selection.
std::optional<Song> LibraryPaneModel::selectedSong() const
{
    if (!m_selectedSongID) {
        return std::nullopt;
    }
    const Song* found = findSong(*m_selectedSongID);
    return found ? std::optional<Song>(*found) : std::nullopt;
}

// Switching off calls the stop callback if there is one. Switching on needs a selected song;
// without one the mode stays off and no signal is sent.
void LibraryPaneModel::togglePreviewMode()
{
    if (m_isPreviewMode) {
        if (m_preview.stop) {
            m_preview.stop();
        }
        m_isPreviewMode = false;
        emit previewModeChanged();
        return;
    }
    const std::optional<Song> song = selectedSong();
    if (!song) {
        return;
    }
    previewSong(*song);
    m_isPreviewMode = true;
    emit previewModeChanged();
}

// The start is the later of the two start trims. The default end trim counts back from the end of
// the song, while the silence end is a position from its start, so the earlier of the two results
// wins. For a 200 s song with start trims 1.2 and 0.5, an end trim of 5 and a silence end of 190,
// the range is 1.2 to 190.
LibraryPaneModel::PreviewRange LibraryPaneModel::previewRange(const Song& song)
{
    PreviewRange range;
    range.start = std::max(usableOrZero(song.silenceTrimStart), usableOrZero(song.defaultTrimStartSeconds));
    std::optional<double> end;
    if (song.durationSeconds) {
        double candidate = *song.durationSeconds;
        if (song.defaultTrimEndSeconds && *song.defaultTrimEndSeconds >= 0) {
            candidate -= *song.defaultTrimEndSeconds;
        }
        // An end trim longer than the song would give a negative end, so the end is raised to 0.15
        // s before the silence limit applies.
        candidate = std::max(candidate, 0.15);
        if (song.silenceTrimEnd) {
            candidate = std::min(candidate, *song.silenceTrimEnd);
        }
        end = candidate;
    } else {
        end = song.silenceTrimEnd;
    }
    // An end that is not finite, or not more than 0.05 s after the start, is dropped and only the
    // start is set: a start of 10 with an end of 10.03 gets no end.
    if (end && std::isfinite(*end) && range.start + 0.05 < *end) {
        range.end = end;
    }
    return range;
}

// Does nothing without a play callback, though togglePreviewMode still turns the mode on in that
// case.
void LibraryPaneModel::previewSong(const Song& song)
{
    if (!m_preview.play) {
        return;
    }
    const PreviewRange range = previewRange(song);
    m_preview.play(song.url, range.start, range.end);
}

// The tools sheet closes first and the editor opens after a delay, so the two are not shown
// together. The song is captured by value because the caller's reference may be gone by then.
void LibraryPaneModel::editSongFromTools(const Song& song)
{
    showLibraryTools = false;
    emit sheetsChanged();
    m_clock.after(
        kToolsToEditorDelay,
        [this, song] {
            editingTrackSong = song;
            emit sheetsChanged();
        },
        this);
}

// Tab and mode are switched before the song is selected, so the selection is made with the song
// list in place. The song becomes the sole selection and the new anchor.
void LibraryPaneModel::selectSongFromTools(const Song& song)
{
    showLibraryTools = false;
    emit sheetsChanged();
    setActiveTab(LibraryTab::music);
    setMusicMode(MusicLibraryMode::library);
    selectSong(song.id, false);
    leaveSearchField();
}

} // namespace kestovane
