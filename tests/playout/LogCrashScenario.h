#pragma once

#include "playout/PlayoutItem.h"

#include <QList>
#include <QString>

#include <optional>

// The logs that the crash test's child saves one after another. Save n is a log that only save n
// has, so the test can tell which save a loaded log came from and whether it arrived whole.
namespace kestovane::test::logcrash {

// Artwork, so a log is some hundred kilobytes, as real logs are.
inline constexpr int kArtworkBytes = 4 * 1024;

inline int rowCount(quint64 save)
{
    return 5 + int(save * 13 % 30);
}

inline QString rowTitle(quint64 save, int row)
{
    return QStringLiteral("save %1 row %2").arg(save).arg(row);
}

inline QList<PlayoutItem> logForSave(quint64 save)
{
    QList<PlayoutItem> log;
    for (int row = 0; row < rowCount(save); ++row) {
        PlayoutItem item;
        item.url = QUrl::fromLocalFile(QStringLiteral("/music/%1.mp3").arg(row));
        item.title = rowTitle(save, row);
        item.artist = QStringLiteral("Artist %1").arg(row);
        item.albumArt = QByteArray(kArtworkBytes, char('a' + (save + row) % 26));
        item.status = row == 0 ? PlayoutItem::PlayoutStatus::played : PlayoutItem::PlayoutStatus::queued;
        item.stopAfter = row % 3 == 0;
        item.segueToNext.overlapSeconds = row * 0.5;
        log.append(item);
    }
    return log;
}

// The save the log's first row names; none when the log is empty or not one of these logs.
inline std::optional<quint64> saveNamedBy(const QList<PlayoutItem>& log)
{
    if (log.isEmpty()) {
        return std::nullopt;
    }
    const QStringList words = log.first().title.split(u' ');
    bool ok = false;
    const quint64 save = words.size() == 4 ? words[1].toULongLong(&ok) : 0;
    return ok ? std::optional<quint64>(save) : std::nullopt;
}

// True when the log holds save n whole, every row as it was saved.
inline bool isWholeSave(const QList<PlayoutItem>& log, quint64 save)
{
    const QList<PlayoutItem> expected = logForSave(save);
    if (log.size() != expected.size()) {
        return false;
    }
    for (int row = 0; row < log.size(); ++row) {
        const PlayoutItem& a = log[row];
        const PlayoutItem& b = expected[row];
        if (a.title != b.title || a.artist != b.artist || a.albumArt != b.albumArt || a.status != b.status
            || a.stopAfter != b.stopAfter || a.segueToNext != b.segueToNext || a.url != b.url) {
            return false;
        }
    }
    return true;
}

} // namespace kestovane::test::logcrash
