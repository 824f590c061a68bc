#pragma once

#include "playout/PlayHistoryEntry.h"
#include "playout/PlayoutItem.h"
#include "shows/InternedTexts.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <vector>

namespace kestovane {

struct PlayoutAutomationSettings;

// What one build has used already, against which the separation rules test every candidate: the
// files in the log or placed by the build, the artists and titles that block, and how often each
// artist played in the last hour. Made once per build, grown by record() after every placed item;
// nothing is ever removed, so within one build a placed artist stays blocked and counts against
// the hourly cap whatever the clock position.
//
// Separation by time applies to the play history only (the dates of past plays): the log's
// unplayed items and the build's own items block by their presence, as none has a play time yet.
//
// Keys and file paths are kept as numbers (InternedTexts) so that a candidate whose keys were
// looked up once is tested with a few array reads. Main thread only (one state per build).
class AutomationRuleState {
public:
    // The history entries count by their dates: artists played at or after now minus
    // `artistSeparationMinutes` block (only when that is at least 1), titles likewise with
    // `titleSeparationMinutes`, and every entry of the last hour counts towards the hourly cap.
    // Every unplayed log item is recorded as the build's own items are.
    AutomationRuleState(const PlayoutAutomationSettings& settings, const QList<PlayoutItem>& unplayedItems,
        const QList<AutomationRuleHistoryEntry>& history, const QDateTime& now);

    // Songs and imaging alike: the file becomes active, the item's artist keys block and count one
    // each, its title key blocks.
    void record(const PlayoutItem& item);

    // --- By text --------------------------------------------------------------------------------
    bool isActive(const QUrl& url) const;
    bool isRecentArtist(const QString& artistKey) const;
    bool isRecentTitle(const QString& titleKey) const;
    int artistHourCount(const QString& artistKey) const;

    // --- By number, for candidates whose keys were looked up once --------------------------------
    // The number of a key (artist or title match key) or of a file, given on first sight.
    int keyId(const QString& key);
    int fileId(const QUrl& url);
    const QString& keyText(int keyId) const { return m_keys.text(keyId); }

    bool isActiveFile(int fileId) const { return flagAt(m_activeFiles, fileId); }
    bool isRecentArtistKey(int keyId) const { return flagAt(m_recentArtists, keyId); }
    bool isRecentTitleKey(int keyId) const { return flagAt(m_recentTitles, keyId); }
    int artistHourCountOf(int keyId) const
    {
        return keyId < int(m_artistHourCounts.size()) ? m_artistHourCounts[std::size_t(keyId)] : 0;
    }

    // The text by which a file is known: its local path ("file:" URLs), else the whole URL.
    static QString fileKey(const QUrl& url);

private:
    static bool flagAt(const std::vector<char>& flags, int id)
    {
        return id < int(flags.size()) && flags[std::size_t(id)];
    }
    static void setFlag(std::vector<char>& flags, int id);
    void blockArtists(const QSet<QString>& artistKeys);
    void countArtists(const QSet<QString>& artistKeys);
    void blockTitle(const QString& title);

    InternedTexts m_keys;
    InternedTexts m_files;
    std::vector<char> m_activeFiles;
    std::vector<char> m_recentArtists;
    std::vector<char> m_recentTitles;
    std::vector<int> m_artistHourCounts;
};

} // namespace kestovane
