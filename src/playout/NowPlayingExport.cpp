/*
 * Writes the title and artist of a song to a file named in the preferences. An export first passes
 * the imaging and enabled checks, then becomes one line of text, which is offered to the candidate
 * files in order until one write succeeds. Listing the candidates may start access to the
 * bookmarked file, so the code that asks for the list also has to end that access, as the writing
 * loop does.
 */
#include "playout/NowPlayingExport.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/foundation/UserDefaults.h"
#include "playout/RtfWriter.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace kestovane {

namespace {

// Flushed at once, so that the line does not wait in the buffer of standard output.
void reportWriteFailure(const QString& reason)
{
    std::fputs(QStringLiteral("Failed to write now playing file: %1\n").arg(reason).toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// Lets two spellings of one path compare equal, such as "/a/../b.txt" and "/b.txt". The cleaning
// works on the text alone and does not follow symbolic links.
QString cleanPathOf(const QUrl& url)
{
    return QDir::cleanPath(url.toLocalFile());
}

// Starts access as a side effect; the flag in the result tells the caller whether a matching stop
// is due.
std::optional<NowPlayingExportTarget> bookmarkedTarget(const UserDefaults& defaults)
{
    const std::optional<QByteArray> bookmark = defaults.dataForKey(NowPlayingExport::fileBookmarkKey);
    if (!bookmark || bookmark->isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QUrl> url = resolveSecurityScopedBookmark(*bookmark);
    if (!url) {
        return std::nullopt;
    }
    return NowPlayingExportTarget{*url, Bookmarks::startAccessingSecurityScopedResource(*url)};
}

std::optional<QUrl> chosenPathUrl(const UserDefaults& defaults)
{
    const QString path = defaults.stringForKey(NowPlayingExport::filePathDisplayKey).value_or(QString());
    // A relative path would land wherever the application happens to run.
    if (path.isEmpty() || path == NowPlayingExport::noFileSelected || !QDir::isAbsolutePath(path)) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(path);
}

} // namespace

QString NowPlayingExport::nowPlayingText(const PlayoutItem& item)
{
    // Trimming only decides whether the artist counts as blank; the text written keeps the white
    // space it was stored with.
    const bool hasArtist = item.artist && !item.artist->trimmed().isEmpty();
    return item.title + QStringLiteral(" - ") + (hasArtist ? *item.artist : QStringLiteral("Unknown"));
}

void NowPlayingExport::exportNowPlaying(const PlayoutItem& item)
{
    if (item.isImaging() || !UserDefaults::standard().boolForKey(enabledKey)) {
        return;
    }
    writeNowPlayingText(nowPlayingText(item));
}

void NowPlayingExport::writeNowPlayingText(const QString& text)
{
    // The loop goes on after a successful write, because a later target may still hold started
    // access that has to be ended.
    bool written = false;
    for (const NowPlayingExportTarget& target : nowPlayingExportTargets()) {
        if (!written) {
            written = writeNowPlayingTarget(text, target.url);
        }
        if (target.startedAccess) {
            Bookmarks::stopAccessingSecurityScopedResource(target.url);
        }
    }
}

QList<NowPlayingExportTarget> NowPlayingExport::nowPlayingExportTargets()
{
    const UserDefaults& defaults = UserDefaults::standard();
    QList<NowPlayingExportTarget> targets;
    if (std::optional<NowPlayingExportTarget> bookmarked = bookmarkedTarget(defaults)) {
        targets.append(*bookmarked);
    }
    if (const std::optional<QUrl> url = chosenPathUrl(defaults)) {
        // Without this check, a failed write to the bookmarked file would be repeated on the same
        // path.
        const bool alreadyListed = std::any_of(targets.cbegin(), targets.cend(),
            [&url](const NowPlayingExportTarget& target) { return cleanPathOf(target.url) == cleanPathOf(*url); });
        if (!alreadyListed) {
            targets.append({*url, false});
        }
    }
    return targets;
}

bool NowPlayingExport::writeNowPlayingTarget(const QString& text, const QUrl& url)
{
    const QString path = url.toLocalFile();
    if (path.isEmpty()) {
        reportWriteFailure(url.toString() + QStringLiteral(": not a local file"));
        return false;
    }
    const bool isRtf = QFileInfo(path).suffix().toLower() == QLatin1String("rtf");
    const FileWriteResult result =
        writeFileAtomically(path, isRtf ? RtfWriter::plainTextDocument(text) : text.toUtf8());
    if (!result) {
        reportWriteFailure(result.error);
        return false;
    }
    return true;
}

} // namespace kestovane
