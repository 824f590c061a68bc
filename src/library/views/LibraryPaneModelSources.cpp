// The music tab's chart and playlist sources: choosing one, its rows matched to the library's
// songs and filtered by the search text, and the actions on those rows.

#include "library/views/LibraryPaneModel.h"

#include "library/charts/ChartMatching.h"
#include "library/charts/PublicPlaylistParsing.h"
#include "library/views/charts/MusicSourceTexts.h"
#include "platform/foundation/TextFolding.h"

#include <QLocale>
#include <QMimeData>
#include <QRegularExpression>

#include <algorithm>

namespace kestovane {
namespace {

// Lets musicSourceTracks return a reference even when nothing has been fetched for the source.
const QList<MusicChartTrack> kNoTracks;

// Folded, apostrophes removed, every run of other characters than a–z and 0–9 one space.
QString normalizedSourceSearchText(const QString& text)
{
    static const QRegularExpression apostrophes(QStringLiteral("[\u2019'`]"));
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    QString normalized = foldedText(text).toLower();
    // Apostrophes go before the other characters are replaced, so "Don't Stop!" becomes "dont
    // stop". The next step alone would split it into "don t stop".
    normalized.remove(apostrophes);
    normalized.replace(others, QStringLiteral(" "));
    normalized.replace(whiteSpace, QStringLiteral(" "));
    return normalized.trimmed();
}

// Every term must occur somewhere in the joined title, artist, album and rank, in any order. Terms
// match inside words and numbers too, so "12" finds rank 12 and also rank 112.
bool musicSourceTrackMatchesSearch(const MusicChartTrack& track, const QStringList& terms)
{
    const QString text = normalizedSourceSearchText(
        track.title + u' ' + track.artist + u' ' + track.albumName.value_or(QString()) + u' ' + QString::number(track.rank));
    return std::all_of(terms.cbegin(), terms.cend(), [&text](const QString& term) { return text.contains(term); });
}

} // namespace

// New tracks or a changed filter rebuild the rows, while changes to playlist records and fetch
// times only announce that the source's texts may differ. Call this once per model: a second call
// would connect each slot again and run it twice per signal.
void LibraryPaneModel::observeChartStore()
{
    MusicChartStore* store = m_chartStore;
    connect(store, &MusicChartStore::tracksByKindChanged, this, &LibraryPaneModel::recomputeMusicSourceRows);
    connect(store, &MusicChartStore::tracksByPlaylistIDChanged, this, &LibraryPaneModel::recomputeMusicSourceRows);
    connect(store, &MusicChartStore::spotifyPlaylistsChanged, this, &LibraryPaneModel::musicSourceChanged);
    connect(store, &MusicChartStore::fetchedAtByKindChanged, this, &LibraryPaneModel::musicSourceChanged);
    connect(store, &MusicChartStore::fetchedAtByPlaylistIDChanged, this, &LibraryPaneModel::musicSourceChanged);
    connect(this, &LibraryPaneModel::filtersChanged, this, &LibraryPaneModel::recomputeMusicSourceRows);
}

void LibraryPaneModel::setSelectedMusicChart(MusicChartKind kind)
{
    const bool changed = kind != m_selectedMusicChart;
    // Stored before the playlist is cleared, because clearing it already rebuilds the rows from
    // this chart.
    m_selectedMusicChart = kind;
    if (changed) {
        // A selected playlist takes precedence over the chart in musicSourceTracks, so it has to
        // go for the new chart to show.
        setSelectedSpotifyPlaylistID(std::nullopt);
        m_chartStore->refreshChartIfStale(kind);
        recomputeMusicSourceRows();
        emit musicSourceChanged();
    }
}

// An empty id returns the pane to the selected chart. A new id asks for a refresh if stale, and
// the rows are rebuilt at once from what the store already holds; later tracks arrive through the
// signals connected in observeChartStore.
void LibraryPaneModel::setSelectedSpotifyPlaylistID(const std::optional<QString>& id)
{
    if (id == m_selectedSpotifyPlaylistID) {
        return;
    }
    m_selectedSpotifyPlaylistID = id;
    if (id) {
        m_chartStore->refreshPlaylistIfStale(*id, bearerToken());
    }
    recomputeMusicSourceRows();
    emit musicSourceChanged();
}

void LibraryPaneModel::setIncludeUnmatchedMusicSourceTracks(bool include)
{
    if (include != m_includeUnmatchedMusicSourceTracks) {
        m_includeUnmatchedMusicSourceTracks = include;
        recomputeMusicSourceRows();
    }
}

void LibraryPaneModel::selectMusicChart(MusicChartKind kind)
{
    setSelectedMusicChart(kind);
    // Needed when the operator goes from a playlist back to the chart chosen before it: the kind
    // is then unchanged and setSelectedMusicChart does nothing.
    setSelectedSpotifyPlaylistID(std::nullopt);
    setMusicMode(MusicLibraryMode::charts);
    m_chartStore->refreshChartIfStale(kind);
    setShowMusicSourcePicker(false);
}

void LibraryPaneModel::selectSpotifyPlaylist(const SpotifyPlaylistRecord& record)
{
    setSelectedSpotifyPlaylistID(record.id);
    setMusicMode(MusicLibraryMode::charts);
    // The setter returns early when this playlist is already selected, so the staleness check is
    // repeated here for that case.
    m_chartStore->refreshPlaylistIfStale(record.id, bearerToken());
    setShowMusicSourcePicker(false);
}

void LibraryPaneModel::openSpotifyPlaylistImporter()
{
    showSpotifyPlaylistImporter = true;
    emit sheetsChanged();
    setShowMusicSourcePicker(false);
}

void LibraryPaneModel::setShowMusicSourcePicker(bool show)
{
    if (show != showMusicSourcePicker) {
        showMusicSourcePicker = show;
        emit musicSourceChanged();
    }
}

// Checks only the source on show, with the playlist taking precedence over the chart.
void LibraryPaneModel::refreshMusicSourceIfNeeded()
{
    if (m_selectedSpotifyPlaylistID) {
        m_chartStore->refreshPlaylistIfStale(*m_selectedSpotifyPlaylistID, bearerToken());
    } else {
        m_chartStore->refreshChartIfStale(m_selectedMusicChart);
    }
}

// Looks the id up in the store's records. Nothing is returned for a chart, and also for a selected
// id that has no record, in which case currentMusicSourceTitle shows the chart's title.
std::optional<SpotifyPlaylistRecord> LibraryPaneModel::selectedSpotifyPlaylist() const
{
    if (!m_selectedSpotifyPlaylistID) {
        return std::nullopt;
    }
    for (const SpotifyPlaylistRecord& record : m_chartStore->spotifyPlaylists()) {
        if (record.id == *m_selectedSpotifyPlaylistID) {
            return record;
        }
    }
    return std::nullopt;
}

QString LibraryPaneModel::currentMusicSourceTitle() const
{
    const std::optional<SpotifyPlaylistRecord> playlist = selectedSpotifyPlaylist();
    return playlist ? playlist->title : title(m_selectedMusicChart);
}

QString LibraryPaneModel::currentMusicSourceSymbol() const
{
    return m_selectedSpotifyPlaylistID ? QString::fromLatin1(kPlaylistSymbol) : chartSymbol(m_selectedMusicChart);
}

QString LibraryPaneModel::musicSourceEmptyText() const
{
    return m_selectedSpotifyPlaylistID ? QStringLiteral("Paste a public Spotify playlist link to sync tracks.")
                                       : emptyStateText(m_selectedMusicChart);
}

QString LibraryPaneModel::musicSourceStatusText() const
{
    // Stays empty when the source on show has no fetch time, which gives "Not synced yet". Chart
    // and playlist times live in separate maps, so the lookup follows the same precedence as the
    // tracks.
    std::optional<QDateTime> date;
    if (m_selectedSpotifyPlaylistID) {
        const auto found = m_chartStore->fetchedAtByPlaylistID().constFind(*m_selectedSpotifyPlaylistID);
        if (found != m_chartStore->fetchedAtByPlaylistID().constEnd()) {
            date = *found;
        }
    } else {
        const auto found = m_chartStore->fetchedAtByKind().constFind(m_selectedMusicChart);
        if (found != m_chartStore->fetchedAtByKind().constEnd()) {
            date = *found;
        }
    }
    const QString synced = date ? QStringLiteral("Updated ") + relativeTimeText(*date, m_clock.now()) : QStringLiteral("Not synced yet");
    return synced + playlistCutText();
}

// " · First 1,000 of 36,158 tracks" when the selected playlist's rows were cut, else nothing.
QString LibraryPaneModel::playlistCutText() const
{
    const qsizetype rows = musicSourceTracks().size();
    const std::optional<SpotifyPlaylistRecord> record = selectedSpotifyPlaylist();
    // The note needs a full list and a larger known total. A missing track count is read as 0,
    // which cannot exceed the row count, so past this test trackCount holds a value and can be
    // dereferenced below.
    if (rows < kMostPlaylistRows || !record || record->trackCount.value_or(0) <= rows) {
        return {};
    }
    const QLocale locale;
    return QStringLiteral(" · First %1 of %2 tracks").arg(locale.toString(rows), locale.toString(*record->trackCount));
}

// The reference points into the store or to the shared empty list. Use it at once and do not keep
// it across a change to the store.
const QList<MusicChartTrack>& LibraryPaneModel::musicSourceTracks() const
{
    if (m_selectedSpotifyPlaylistID) {
        const auto found = m_chartStore->tracksByPlaylistID().constFind(*m_selectedSpotifyPlaylistID);
        return found == m_chartStore->tracksByPlaylistID().constEnd() ? kNoTracks : *found;
    }
    const auto found = m_chartStore->tracksByKind().constFind(m_selectedMusicChart);
    return found == m_chartStore->tracksByKind().constEnd() ? kNoTracks : *found;
}

// The keys are tried in the order chartMatchKeys gives them and the first that leads to a song
// wins. The song is returned as a copy.
std::optional<Song> LibraryPaneModel::matchedSong(const MusicChartTrack& track) const
{
    const auto songOf = [this](const QUuid& id) { return findSong(id); };
    for (const QString& key : chartMatchKeys(track.title, track.artist)) {
        if (const Song* song = m_chartMatches.find(key, songOf)) {
            return *song;
        }
    }
    return std::nullopt;
}

// Keeps the source's own order and drops tracks without a library song, unless unmatched ones are
// included, and then those that miss a search term. A search for "Blue, live" becomes the terms
// "blue" and "live"; an empty search keeps every track that passed the first test. The new list is
// in place before the signal, so listeners read the finished rows.
void LibraryPaneModel::recomputeMusicSourceRows()
{
    const QStringList terms = normalizedSourceSearchText(m_searchText).split(u' ', Qt::SkipEmptyParts);
    QList<MusicSourceRow> rows;
    for (const MusicChartTrack& track : musicSourceTracks()) {
        std::optional<Song> song = matchedSong(track);
        if (!song && !m_includeUnmatchedMusicSourceTracks) {
            continue;
        }
        if (!terms.isEmpty() && !musicSourceTrackMatchesSearch(track, terms)) {
            continue;
        }
        rows.append(MusicSourceRow{track, std::move(song)});
    }
    m_musicSourceRows = std::move(rows);
    emit musicSourceRowsChanged();
}

// The track is highlighted whether or not the library has it. Without a match the song selection
// stays as it was.
void LibraryPaneModel::selectMusicSourceTrack(const MusicChartTrack& track)
{
    m_selectedChartTrackID = track.id;
    emit chartTrackSelectionChanged();
    if (const std::optional<Song> song = matchedSong(track)) {
        selectSong(song->id, false);
    }
}

// Moves by track id, so the cursor follows its track when the rows are rebuilt. With 20 rows and
// no highlighted track among them, a step of -1 goes to row 19 and a step of 1 to row 0; otherwise
// the step is clamped to the ends.
void LibraryPaneModel::moveChartSelection(int step)
{
    if (m_musicSourceRows.isEmpty()) {
        return;
    }
    setSearchFocused(false);
    activateKeyboardFocus();
    const int last = int(m_musicSourceRows.size()) - 1;
    int target = step < 0 ? last : 0;
    if (m_selectedChartTrackID) {
        const auto at = std::find_if(m_musicSourceRows.cbegin(), m_musicSourceRows.cend(),
            [this](const MusicSourceRow& row) { return row.track.id == *m_selectedChartTrackID; });
        if (at != m_musicSourceRows.cend()) {
            target = std::clamp(int(at - m_musicSourceRows.cbegin()) + step, 0, last);
        }
    }
    // Copied, so the row stays valid if a signal below leads to the list being rebuilt.
    const MusicSourceRow row = m_musicSourceRows.at(target);
    m_selectedChartTrackID = row.track.id;
    emit chartTrackSelectionChanged();
    if (!row.song) {
        // An unmatched track leaves no library song selected, so song actions do not fall on the
        // previous row's song.
        setSelection(std::nullopt, {}, std::nullopt);
        return;
    }
    // A new selection previews through the pane's selection handler; the song already under the
    // cursor is auditioned again here, as in the song list.
    const bool wasPrimary = m_selectedSongID == row.song->id;
    setSelection(row.song->id, {row.song->id}, row.song->id);
    if (wasPrimary && m_isPreviewMode) {
        previewSong(*row.song);
    }
}

// Null when the library has no song for the track, so the caller must check before starting a
// drag. The caller owns the result.
std::unique_ptr<QMimeData> LibraryPaneModel::musicSourceDragMimeData(const MusicChartTrack& track)
{
    const std::optional<Song> song = matchedSong(track);
    return song ? makeSongDragMimeData(*song) : nullptr;
}

// The chosen chart or playlist is not cleared here, only the mode changes.
void LibraryPaneModel::returnToMusicLibrary()
{
    setMusicMode(MusicLibraryMode::library);
    scheduleVisibleRefresh(false);
    activateKeyboardFocus();
}

void LibraryPaneModel::refreshCurrentMusicSource(bool force)
{
    if (m_selectedSpotifyPlaylistID) {
        m_chartStore->refreshPlaylist(*m_selectedSpotifyPlaylistID, force, bearerToken());
    } else {
        m_chartStore->refreshChart(m_selectedMusicChart, force);
    }
}

// Clearing the playlist makes the rows fall back to the last chart, then the second call moves on
// to the default chart. That call does nothing if the default was already selected.
void LibraryPaneModel::removeCurrentPlaylistSource(const QString& id)
{
    m_chartStore->removePlaylist(id);
    setSelectedSpotifyPlaylistID(std::nullopt);
    setSelectedMusicChart(MusicChartKind::spotifyGlobalTop50);
}

void LibraryPaneModel::spotifyPlaylistAdded(const QString& id)
{
    setSelectedSpotifyPlaylistID(id);
    setMusicMode(MusicLibraryMode::charts);
}

} // namespace kestovane
