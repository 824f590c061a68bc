#pragma once

#include "playout/PlayHistoryEntry.h"
#include "playout/PlayoutItem.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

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
// Everything is kept as texts, each in the order it became active, blocked or counted, so that a
// build's view of the library's songs can follow the state by reading only what was added since it
// last looked (AutomationSongKeys); the state itself knows nothing of the library. Main thread
// only (one state per build).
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

    // --- For a view of the library that follows the state -----------------------------------------
    // The active files, the blocking title keys and the blocking artist keys, each once, in the
    // order they were added.
    const QStringList& activeFiles() const { return m_activeFileOrder; }
    const QStringList& recentTitles() const { return m_recentTitleOrder; }
    const QStringList& recentArtists() const { return m_recentArtistOrder; }
    // Every artist key counted towards the hourly cap, once per count, in the order counted.
    const QStringList& countedArtists() const { return m_countedArtists; }

    // The text by which a file is known: its local path ("file:" URLs), else the whole URL.
    static QString fileKey(const QUrl& url);

private:
    void blockArtists(const QSet<QString>& artistKeys);
    void countArtists(const QSet<QString>& artistKeys);
    void blockTitle(const QString& title);

    static void addOnce(QSet<QString>& set, QStringList& order, const QString& text);

    QSet<QString> m_activeFiles;
    QStringList m_activeFileOrder;
    QSet<QString> m_recentTitles;
    QStringList m_recentTitleOrder;
    QSet<QString> m_recentArtists;
    QStringList m_recentArtistOrder;
    QStringList m_countedArtists;
};

} // namespace kestovane
