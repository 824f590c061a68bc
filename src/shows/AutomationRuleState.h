#pragma once

#include "playout/PlayHistoryEntry.h"
#include "playout/PlayoutItem.h"
#include "shows/InternedTexts.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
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
// Artist keys are kept as numbers (InternedTexts), so that a candidate whose keys were looked up
// once is tested with a few array reads; files and titles are kept as texts, in the order they
// became active or blocked, so that a table of the library's songs can follow them
// (AutomationSongKeys). Main thread only (one state per build).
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

    // Whether the file is in the log or placed by the build.
    bool isActive(const QUrl& url) const;

    // --- For candidates whose keys were looked up once -------------------------------------------
    // The number of an artist key (or of an artist credit's match key), given on first sight.
    int keyId(const QString& key) { return m_keys.idOf(key); }
    const QString& keyText(int keyId) const { return m_keys.text(keyId); }
    bool isRecentArtistKey(int keyId) const { return flagAt(m_recentArtists, keyId); }
    int artistHourCountOf(int keyId) const
    {
        return keyId < int(m_artistHourCounts.size()) ? m_artistHourCounts[std::size_t(keyId)] : 0;
    }
    // The active files and the blocking title keys, each once, in the order they were added.
    const QStringList& activeFiles() const { return m_activeFileOrder; }
    const QStringList& recentTitles() const { return m_recentTitleOrder; }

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

    static void addOnce(QSet<QString>& set, QStringList& order, const QString& text);

    InternedTexts m_keys;
    std::vector<char> m_recentArtists;
    std::vector<int> m_artistHourCounts;
    QSet<QString> m_activeFiles;
    QStringList m_activeFileOrder;
    QSet<QString> m_recentTitles;
    QStringList m_recentTitleOrder;
};

} // namespace kestovane
