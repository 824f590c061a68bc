/*
 * Turns the texts a rule state gathers into arrays indexed by song and by artist key number. The
 * constructors size these arrays to the table and fill them with zeros without reading the state,
 * so the flags and counts mean something only after catchUp(). Each catchUp() resumes at four
 * saved positions, one per list of the state, which works only while those lists grow at their
 * end.
 */
#include "shows/AutomationSongKeys.h"

#include "shows/AutomationRuleState.h"

namespace kestovane {

AutomationSongKeys::AutomationSongKeys(std::shared_ptr<const AutomationLibraryKeys> library, const AutomationRuleState& state)
    : m_library(std::move(library))
    , m_state(state)
    , m_activeFile(std::size_t(m_library->songs().size()), 0)
    , m_recentTitle(std::size_t(m_library->songs().size()), 0)
    , m_recentArtist(std::size_t(m_library->keyCount()), 0)
    , m_artistHourCount(std::size_t(m_library->keyCount()), 0)
{
}

AutomationSongKeys::AutomationSongKeys(const QList<Song>& songs, const AutomationRuleState& state)
    : AutomationSongKeys(std::make_shared<const AutomationLibraryKeys>(songs), state)
{
}

void AutomationSongKeys::catchUp()
{
    // With 5 files listed and m_filesSeen at 3, only entries 3 and 4 are looked up.
    const QStringList& files = m_state.activeFiles();
    for (; m_filesSeen < files.size(); ++m_filesSeen) {
        m_library->forEachSongWithFile(files.at(m_filesSeen), [this](qsizetype index) { m_activeFile[std::size_t(index)] = 1; });
    }
    const QStringList& titles = m_state.recentTitles();
    for (; m_titlesSeen < titles.size(); ++m_titlesSeen) {
        m_library->forEachSongWithTitleKey(titles.at(m_titlesSeen), [this](qsizetype index) { m_recentTitle[std::size_t(index)] = 1; });
    }
    // An artist key that no song has cannot reject a song: it has no number here.
    const QStringList& artists = m_state.recentArtists();
    for (; m_artistsSeen < artists.size(); ++m_artistsSeen) {
        if (const int id = m_library->keyIdOf(artists.at(m_artistsSeen)); id >= 0) {
            m_recentArtist[std::size_t(id)] = 1;
        }
    }
    const QStringList& counted = m_state.countedArtists();
    for (; m_countsSeen < counted.size(); ++m_countsSeen) {
        if (const int id = m_library->keyIdOf(counted.at(m_countsSeen)); id >= 0) {
            // A count, not a flag: an artist listed twice adds 2, so visiting an entry again would
            // count it double.
            ++m_artistHourCount[std::size_t(id)];
        }
    }
}

} // namespace kestovane
