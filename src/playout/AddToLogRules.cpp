#include "playout/AddToLogRules.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/TextFolding.h"

namespace kestovane {

namespace {

using ItemType = PlayoutItem::PlayoutItemType;
using Status = PlayoutItem::PlayoutStatus;

const QString kDuplicateFileMessage = QStringLiteral("This file is already in the playout log.");
const QString kConsecutiveImagingMessage = QStringLiteral("Consecutive imaging is blocked by rules.");
const QString kArtistInLogMessage = QStringLiteral("An artist on this track is already in the active playout log.");
const QString kTitleInLogMessage = QStringLiteral("This title is already in the active playout log.");

QString paddedFolded(const QString& text)
{
    return u' ' + foldedTrimmedText(text) + u' ';
}

bool isActiveSong(const PlayoutItem& item)
{
    return item.status != Status::played && item.itemType == ItemType::song;
}

QList<PlayHistoryEntry> recentSongs(const QList<PlayHistoryEntry>& history, qint64 minutes)
{
    const QDateTime cutoff = Clock::shared().now().addSecs(-60 * minutes);
    QList<PlayHistoryEntry> recent;
    for (const PlayHistoryEntry& entry : history) {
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
    if (keys.isEmpty()) {
        return std::nullopt;
    }
    for (const PlayoutItem& item : log) {
        if (isActiveSong(item) && artistKeys(item.artist, item.title).intersects(keys)) {
            return kArtistInLogMessage;
        }
    }
    const qint64 minutes = defaults.integerForKey(RuleKey::artistMinutes);
    if (minutes <= 0) {
        return std::nullopt;
    }
    for (const PlayHistoryEntry& entry : recentSongs(history, minutes)) {
        if (artistKeys(entry.artist, entry.title).intersects(keys)) {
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
        if (isActiveSong(item) && foldedTrimmedText(item.title) == title) {
            return kTitleInLogMessage;
        }
    }
    const qint64 minutes = defaults.integerForKey(RuleKey::titleMinutes);
    if (minutes <= 0) {
        return std::nullopt;
    }
    for (const PlayHistoryEntry& entry : recentSongs(history, minutes)) {
        if (foldedTrimmedText(entry.title) == title) {
            return QStringLiteral("Title %1 played within the last %2 minutes.").arg(candidate.title).arg(minutes);
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> validatePlayoutRules(const PlayoutItem& candidate, const QList<PlayoutItem>& log,
    const QList<PlayHistoryEntry>& history, bool ignoreSeparationRules, bool ignoreDuplicateRule)
{
    const UserDefaults& defaults = UserDefaults::standard();
    if (candidate.itemType == ItemType::song && defaults.boolForKey(RuleKey::avoidDuplicateQueued)
        && !ignoreDuplicateRule && duplicateFileQueued(candidate, log)) {
        return kDuplicateFileMessage;
    }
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
    for (const char* joiner : kJoiners) {
        joined.replace(QLatin1String(joiner), QStringLiteral("|"));
    }
    for (const char* separator : kSeparators) {
        joined.replace(QLatin1String(separator), QStringLiteral("|"));
    }
    QSet<QString> names;
    for (const QString& piece : joined.split(u'|', Qt::SkipEmptyParts)) {
        const QString name = piece.trimmed();
        if (graphemeCount(name) >= 2 && name != QLatin1String("unknown")) {
            names.insert(name);
        }
    }
    return names;
}

std::optional<QString> featuredArtist(const QString& title)
{
    static const char* const kMarkers[] = {" featuring ", " feat. ", " feat ", " ft. ", " ft ", " with "};
    static const char* const kCuts[] = {")", "]", "-", " | "};

    const QString folded = paddedFolded(title);
    for (const char* marker : kMarkers) {
        const qsizetype at = folded.indexOf(QLatin1String(marker));
        if (at < 0) {
            continue;
        }
        QString rest = folded.mid(at + qsizetype(qstrlen(marker)));
        for (const char* cut : kCuts) {
            const qsizetype cutAt = rest.indexOf(QLatin1String(cut));
            if (cutAt >= 0) {
                rest.truncate(cutAt);
            }
        }
        rest = rest.trimmed();
        if (!rest.isEmpty()) {
            return rest;
        }
    }
    return std::nullopt;
}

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
