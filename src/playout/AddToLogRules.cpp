/*
 * Decides whether a candidate may join the playout log by running checks, each switched by a
 * preference, and stopping at the first that yields a message. Artists and titles are compared as
 * folded text: titles must be equal as a whole, while artist texts are split into sets of names
 * that clash when one name is in both. What is derived from log and history rows is kept in static
 * tables keyed by the unfolded text, so later checks reuse it. Those tables have no lock and
 * depend on the main-thread rule.
 */
#include "playout/AddToLogRules.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/TextFolding.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace kestovane {

namespace {

using ItemType = PlayoutItem::PlayoutItemType;
using Status = PlayoutItem::PlayoutStatus;

const QString kDuplicateFileMessage = QStringLiteral("This file is already in the playout log.");
const QString kConsecutiveImagingMessage = QStringLiteral("Consecutive imaging is blocked by rules.");
const QString kArtistInLogMessage = QStringLiteral("An artist on this track is already in the active playout log.");
const QString kTitleInLogMessage = QStringLiteral("This title is already in the active playout log.");

// Joiners and markers are written with a space on both sides. The padding lets them match at the
// very start or end of a text too, while an "x" inside a word still does not count as one.
QString paddedFolded(const QString& text)
{
    return u' ' + foldedTrimmedText(text) + u' ';
}

// A long log's rows are checked on every add: folding and splitting thousands of texts each time
// costs tens of milliseconds, so what the rules need of each text seen is kept, by value, until
// there are too many (main thread only, as the rules are).
constexpr qsizetype kMostKeptTexts = 20000;

// `make` runs only when the text is not yet in the table. The returned reference points into the
// hash, so it must be read before the next call on the same table, which may insert or clear.
template <typename Value, typename Make>
const Value& keptFor(QHash<QString, Value>& kept, const QString& text, Make make)
{
    const auto found = kept.constFind(text);
    if (found != kept.constEnd()) {
        return found.value();
    }
    // The whole table is dropped at the limit instead of single entries, which bounds its size at
    // the cost of folding the texts again as they come up.
    if (kept.size() >= kMostKeptTexts) {
        kept.clear();
    }
    return kept.insert(text, make()).value();
}

const QStringList& keptArtistNames(const std::optional<QString>& artist)
{
    static QHash<QString, QStringList> kept;
    const QString text = artist.value_or(QString());
    return keptFor(kept, text, [&text] { return normalizedArtistNames(text).values(); });
}

// A title folded once serves both the title rule and the artist it may feature.
struct KeptTitle {
    QString folded;
    QStringList featuredNames;
};

// Expects text that is already folded and padded. Markers are tried in the order of the array, not
// by their place in the title: " song with bo feat. cy " gives "cy", because " feat. " is tried
// before " with ".
std::optional<QString> featuredArtistInPaddedFolded(const QString& folded)
{
    static const char* const kMarkers[] = {" featuring ", " feat. ", " feat ", " ft. ", " ft ", " with "};
    static const char* const kCuts[] = {")", "]", "-", " | "};

    for (const char* marker : kMarkers) {
        const qsizetype at = folded.indexOf(QLatin1String(marker));
        if (at < 0) {
            continue;
        }
        QString rest = folded.mid(at + qsizetype(qstrlen(marker)));
        // Each cut works on what the one before it left, so the name ends at the earliest of them:
        // "ann - b) mix" becomes "ann - b" and then "ann".
        for (const char* cut : kCuts) {
            const qsizetype cutAt = rest.indexOf(QLatin1String(cut));
            if (cutAt >= 0) {
                rest.truncate(cutAt);
            }
        }
        rest = rest.trimmed();
        // A marker with nothing usable after it does not end the search; the next marker gets its
        // turn.
        if (!rest.isEmpty()) {
            return rest;
        }
    }
    return std::nullopt;
}

const KeptTitle& keptTitle(const QString& title)
{
    static QHash<QString, KeptTitle> kept;
    return keptFor(kept, title, [&title] {
        KeptTitle made{foldedTrimmedText(title), {}};
        // Pads the text folded just above instead of calling featuredArtist(), which would fold
        // the title a second time.
        if (auto featured = featuredArtistInPaddedFolded(u' ' + made.folded + u' ')) {
            made.featuredNames = normalizedArtistNames(*featured).values();
        }
        return made;
    });
}

// Whether the artist keys of a row (its artist text and a featured artist in its title) meet `keys`.
bool sharesAnArtist(const std::optional<QString>& artist, const QString& title, const QSet<QString>& keys)
{
    const auto namesAny = [&keys](const QStringList& names) {
        return std::any_of(names.cbegin(), names.cend(), [&keys](const QString& name) { return keys.contains(name); });
    };
    return namesAny(keptArtistNames(artist)) || namesAny(keptTitle(title).featuredNames);
}

// Any status other than played counts as active, so played rows are left to the history window.
bool isActiveSong(const PlayoutItem& item)
{
    return item.status != Status::played && item.itemType == ItemType::song;
}

// A week: a longer separation window makes no sense for a playout log.
constexpr qint64 kLongestSeparationMinutes = 7 * 24 * 60;

// The window of a separation rule, held to 0...a week before any arithmetic: a value stored by
// other means may be anything an integer holds, and 60 times a huge one would overflow and switch
// the rule off. 0 means no history check.
qint64 separationMinutes(const UserDefaults& defaults, QLatin1String key)
{
    // A stored 100000 becomes 10080 minutes, and -5 becomes 0.
    return std::clamp<qint64>(defaults.integerForKey(key), 0, kLongestSeparationMinutes);
}

QList<PlayHistoryEntry> recentSongs(const QList<PlayHistoryEntry>& history, qint64 minutes)
{
    const QDateTime cutoff = Clock::shared().now().addSecs(-60 * minutes);
    QList<PlayHistoryEntry> recent;
    for (const PlayHistoryEntry& entry : history) {
        // A song exactly at the cutoff still counts: at 12:00 with a window of 60 minutes, one
        // dated 11:00 is kept.
        if (entry.date >= cutoff && entry.itemType == QLatin1String("song")) {
            recent.append(entry);
        }
    }
    return recent;
}

bool duplicateFileQueued(const PlayoutItem& candidate, const QList<PlayoutItem>& log)
{
    for (const PlayoutItem& item : log) {
        if (item.url == candidate.url && item.status != Status::played) {
            return true;
        }
    }
    return false;
}

bool lastUnplayedItemIsImaging(const QList<PlayoutItem>& log)
{
    // Played rows at the end are stepped over, so in a log of song, imaging, played song it is the
    // imaging item that counts. An empty or fully played log blocks nothing.
    for (auto it = log.crbegin(); it != log.crend(); ++it) {
        if (it->status != Status::played) {
            return it->itemType == ItemType::imaging;
        }
    }
    return false;
}

std::optional<QString> artistViolation(const PlayoutItem& candidate, const QList<PlayoutItem>& log,
    const QList<PlayHistoryEntry>& history, const UserDefaults& defaults)
{
    const QSet<QString> keys = artistKeys(candidate.artist, candidate.title);
    // With no usable names, as when the artist is "unknown" and the title features nobody, nothing
    // could match, so both scans are skipped.
    if (keys.isEmpty()) {
        return std::nullopt;
    }
    for (const PlayoutItem& item : log) {
        if (isActiveSong(item) && sharesAnArtist(item.artist, item.title, keys)) {
            return kArtistInLogMessage;
        }
    }
    // The active log has been checked by now, so a window of 0 turns off just the history part.
    const qint64 minutes = separationMinutes(defaults, RuleKey::artistMinutes);
    if (minutes == 0) {
        return std::nullopt;
    }
    for (const PlayHistoryEntry& entry : recentSongs(history, minutes)) {
        if (sharesAnArtist(entry.artist, entry.title, keys)) {
            return QStringLiteral("An artist on this track played within the last %1 minutes.").arg(minutes);
        }
    }
    return std::nullopt;
}

std::optional<QString> titleViolation(const PlayoutItem& candidate, const QList<PlayoutItem>& log,
    const QList<PlayHistoryEntry>& history, const UserDefaults& defaults)
{
    const QString title = foldedTrimmedText(candidate.title);
    for (const PlayoutItem& item : log) {
        // Titles must match whole: "moon" does not block "moon river".
        if (isActiveSong(item) && keptTitle(item.title).folded == title) {
            return kTitleInLogMessage;
        }
    }
    const qint64 minutes = separationMinutes(defaults, RuleKey::titleMinutes);
    if (minutes == 0) {
        return std::nullopt;
    }
    for (const PlayHistoryEntry& entry : recentSongs(history, minutes)) {
        if (keptTitle(entry.title).folded == title) {
            // Both values go into one arg() call, so a "%2" inside the title is not mistaken for a
            // placeholder.
            return QStringLiteral("Title %1 played within the last %2 minutes.").arg(candidate.title, QString::number(minutes));
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> validatePlayoutRules(const PlayoutItem& candidate, const QList<PlayoutItem>& log,
    const QList<PlayHistoryEntry>& history, bool ignoreSeparationRules, bool ignoreDuplicateRule)
{
    const UserDefaults& defaults = UserDefaults::standard();
    // This comes before the ignoreSeparationRules test, so that flag does not lift the duplicate
    // rule.
    if (candidate.itemType == ItemType::song && defaults.boolForKey(RuleKey::avoidDuplicateQueued)
        && !ignoreDuplicateRule && duplicateFileQueued(candidate, log)) {
        return kDuplicateFileMessage;
    }
    // Imaging leaves here either way, so it never meets the artist and title rules, and neither
    // ignore flag lifts the consecutive rule.
    if (candidate.itemType == ItemType::imaging) {
        if (defaults.boolForKey(RuleKey::noConsecutiveImaging) && lastUnplayedItemIsImaging(log)) {
            return kConsecutiveImagingMessage;
        }
        return std::nullopt;
    }
    if (ignoreSeparationRules) {
        return std::nullopt;
    }
    if (defaults.boolForKey(RuleKey::preventSameArtist)) {
        if (auto message = artistViolation(candidate, log, history, defaults)) {
            return message;
        }
    }
    if (defaults.boolForKey(RuleKey::preventSameTitle)) {
        if (auto message = titleViolation(candidate, log, history, defaults)) {
            return message;
        }
    }
    return std::nullopt;
}

QSet<QString> normalizedArtistNames(const QString& text)
{
    static const char* const kJoiners[] = {" featuring ", " feat. ", " feat ", " ft. ", " ft ", " and ",
        " with ", " x ", " vs ", " + ", " / ", " & "};
    static const char* const kSeparators[] = {",", ";", "(", ")", "[", "]"};

    QString joined = paddedFolded(text);
    // Every joiner and separator becomes "|", so one split finds all the names: " ann feat. bo &
    // cy " turns into " ann|bo|cy " and yields ann, bo and cy.
    for (const char* joiner : kJoiners) {
        joined.replace(QLatin1String(joiner), QStringLiteral("|"));
    }
    for (const char* separator : kSeparators) {
        joined.replace(QLatin1String(separator), QStringLiteral("|"));
    }
    QSet<QString> names;
    for (const QString& piece : joined.split(u'|', Qt::SkipEmptyParts)) {
        const QString name = piece.trimmed();
        // Without this test, two tracks by "unknown" would count as sharing an artist.
        if (graphemeCount(name) >= 2 && name != QLatin1String("unknown")) {
            names.insert(name);
        }
    }
    return names;
}

std::optional<QString> featuredArtist(const QString& title)
{
    return featuredArtistInPaddedFolded(paddedFolded(title));
}

// Gathers the candidate's names; sharesAnArtist() gathers a row's names from the same two sources
// through the kept tables. A change to which names count has to be made in both, or candidates and
// rows would no longer be compared alike.
QSet<QString> artistKeys(const std::optional<QString>& artist, const QString& title)
{
    QSet<QString> keys;
    if (artist && !artist->isEmpty()) {
        keys.unite(normalizedArtistNames(*artist));
    }
    if (auto featured = featuredArtist(title)) {
        keys.unite(normalizedArtistNames(*featured));
    }
    return keys;
}

} // namespace kestovane
