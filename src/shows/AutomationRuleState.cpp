/*
 * Gathers the files, artists and titles a build has to avoid, from the play history and the log at
 * construction and from each placed item afterwards. What must be unique is held as a set for
 * lookup and a list for order, which addOnce() keeps in step. The lists only grow at their end, so
 * a reader can remember how far it got and continue there.
 */
#include "shows/AutomationRuleState.h"

#include "shows/AutomationMatchKeys.h"
#include "shows/PlayoutAutomationSettings.h"

#include <algorithm>

namespace kestovane {

using PlayoutAutomationScheduler::itemArtistKeys;
using PlayoutAutomationScheduler::matchKey;

namespace {

// now minus a number of minutes, in 64-bit seconds whatever the minutes (negative counts as 0).
QDateTime minutesBefore(const QDateTime& now, int minutes)
{
    // Widened before the multiplication: 40,000,000 minutes are 2,400,000,000 seconds, more than a
    // 32-bit int holds.
    return now.addSecs(-qint64(std::max(minutes, 0)) * 60);
}

} // namespace

AutomationRuleState::AutomationRuleState(const PlayoutAutomationSettings& settings,
    const QList<PlayoutItem>& unplayedItems, const QList<AutomationRuleHistoryEntry>& history, const QDateTime& now)
{
    const QDateTime artistCutoff = minutesBefore(now, settings.artistSeparationMinutes);
    const QDateTime titleCutoff = minutesBefore(now, settings.titleSeparationMinutes);
    const QDateTime hourCutoff = now.addSecs(-3600);
    for (const AutomationRuleHistoryEntry& entry : history) {
        const QSet<QString> keys = itemArtistKeys(entry.artist, entry.title);
        // The three tests are independent: with a separation of 120 minutes, a play 90 minutes ago
        // blocks its artists but is not counted for the hour. A separation of 0 needs its own
        // test, since its cutoff is `now` and an entry dated exactly then would still pass.
        if (settings.artistSeparationMinutes >= 1 && entry.date >= artistCutoff) {
            blockArtists(keys);
        }
        if (settings.titleSeparationMinutes >= 1 && entry.date >= titleCutoff) {
            blockTitle(entry.title);
        }
        if (entry.date >= hourCutoff) {
            countArtists(keys);
        }
    }
    for (const PlayoutItem& item : unplayedItems) {
        record(item);
    }
}

void AutomationRuleState::record(const PlayoutItem& item)
{
    addOnce(m_activeFiles, m_activeFileOrder, fileKey(item.url));
    const QSet<QString> keys = itemArtistKeys(item.artist, item.title);
    blockArtists(keys);
    countArtists(keys);
    blockTitle(item.title);
}

bool AutomationRuleState::isActive(const QUrl& url) const
{
    return m_activeFiles.contains(fileKey(url));
}

QString AutomationRuleState::fileKey(const QUrl& url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.toString();
}

void AutomationRuleState::blockArtists(const QSet<QString>& artistKeys)
{
    for (const QString& key : artistKeys) {
        addOnce(m_recentArtists, m_recentArtistOrder, key);
    }
}

void AutomationRuleState::countArtists(const QSet<QString>& artistKeys)
{
    for (const QString& key : artistKeys) {
        // Repeats are wanted here, unlike in addOnce(): an artist's count is the number of times
        // its key stands in the list.
        m_countedArtists.append(key);
    }
}

void AutomationRuleState::blockTitle(const QString& title)
{
    addOnce(m_recentTitles, m_recentTitleOrder, matchKey(title));
}

void AutomationRuleState::addOnce(QSet<QString>& set, QStringList& order, const QString& text)
{
    // The set decides whether the text is new, so the list keeps the place of its first addition.
    if (!set.contains(text)) {
        set.insert(text);
        order.append(text);
    }
}

} // namespace kestovane
