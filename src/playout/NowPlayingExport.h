#pragma once

#include "playout/PlayoutItem.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace kestovane {

// One file the now-playing text may go to, and whether access to it was started for this export
// (and must be ended after it).
struct NowPlayingExportTarget {
    QUrl url;
    bool startedAccess = false;
};

// Keeps a small file with the title and artist of the song on air, for station web sites and RDS
// encoders: one line, "Title - Artist", as UTF-8 text or, when the file name ends in ".rtf" (any
// case), as an RTF document. The file is the one the settings chose, by bookmark first and by
// path second. The preferences are read afresh at every export; nothing is kept between calls.
//
// Main thread only; the writes are small, synchronous and atomic. Failures print one line and
// never reach the operator.
class NowPlayingExport {
public:
    NowPlayingExport() = delete;

    static inline const QString enabledKey = QStringLiteral("nowPlayingExportEnabled");
    static inline const QString fileBookmarkKey = QStringLiteral("nowPlayingFileBookmark");
    static inline const QString filePathDisplayKey = QStringLiteral("nowPlayingFilePathDisplay");
    // What the settings show, and store, when no file is chosen.
    static inline const QString noFileSelected = QStringLiteral("No file selected");

    // The title, " - " and the artist, or "Unknown" when the artist is absent or blank. The
    // title is not trimmed, and no line break follows.
    static QString nowPlayingText(const PlayoutItem& item);

    // Writes the text of a song when the export is on; imaging leaves the file as it is. Whether
    // the song publishes its metadata does not matter here.
    static void exportNowPlaying(const PlayoutItem& item);
    // Writes the text to the first target that takes it; the later ones are not written.
    static void writeNowPlayingText(const QString& text);
    // The bookmarked file (when its bookmark resolves), then the chosen path unless it names the
    // same file. Only an absolute path counts as a chosen file.
    static QList<NowPlayingExportTarget> nowPlayingExportTargets();
    // Writes one file, creating its folder when missing. Prints
    // "Failed to write now playing file: " and the reason, and returns false, on failure.
    static bool writeNowPlayingTarget(const QString& text, const QUrl& url);
};

} // namespace kestovane
