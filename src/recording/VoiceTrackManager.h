#pragma once

#include "platform/audio/AudioDecoder.h"
#include "platform/foundation/KestovaneObservableModel.h"
#include "playout/PlayoutItem.h"
#include "playout/VoiceTrackItem.h"
#include "recording/VoiceTrackCategory.h"
#include "recording/VoiceTrackError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>

namespace kestovane {

// The voice-track library: the kept takes with their trims and categories, the category list,
// and the files the log plays for them.
//
// The library lives in the folder "Kestovane/VoiceTracks" of the application's data folder:
// "voiceTracks.json" (the list), the takes "vt-<UUID>.<ext>", and "PlayoutClips" with rendered
// trimmed copies "vt-<track id>-<start ms>-<end ms>.caf" and unkept segue-editor takes
// "vt-unsaved-<UUID>.<ext>". Every change rewrites the whole list file at once.
//
// Loading keeps what can be read: a bad item or category is skipped and the file is copied aside
// (one diagnostic line) before the next save replaces it; a file that cannot be read at all is
// moved aside, and while it could not be moved nothing is written over it. A take whose audio file
// is not there (the folder briefly unavailable, say) is held apart as missing: it is neither
// played nor listed among the takes, the library file keeps it, and it comes back when its file
// is found again.
//
// One instance for the whole application. Main thread only; file work is synchronous.
class VoiceTrackManager final : public KestovaneObservableModel {
    Q_OBJECT
public:
    // Reads one chunk of decoded frames for a clip render; the decoder's own readInto unless a
    // test puts in a reader that fails part-way.
    using ClipFrameReader = std::function<AudioReadResult(AudioDecoder&, float* interleaved, std::int64_t frames)>;

    // A library in defaultBaseDirectory(), loaded at once.
    explicit VoiceTrackManager(QObject* parent = nullptr);
    // A library in another folder, loaded at once.
    explicit VoiceTrackManager(QString baseDir, QObject* parent = nullptr);
    ~VoiceTrackManager() override;

    // AppPaths::kestovaneFolder() + "VoiceTracks", created when missing.
    static QString defaultBaseDirectory();

    const QList<VoiceTrackItem>& items() const { return m_items; }
    // The stored takes whose audio file was not found, in file order.
    const QList<VoiceTrackItem>& missingItems() const { return m_missingItems; }
    // Takes the missing ones whose file is there again back into the library (at its end).
    void findReturnedTakes();
    const QList<VoiceTrackCategory>& categories() const { return m_categories; }
    QString baseDir() const { return m_baseDir; }
    bool isLoaded() const { return m_isLoaded; }
    // baseDir() + "PlayoutClips", created when missing.
    QString clipsDirectory() const;
    // The stored take of a track: baseDir() + its fileName.
    QString storedFilePath(const VoiceTrackItem& track) const;

    // Tracks.

    // Moves the file into the library as "vt-<UUID>.<ext>" (lower-case extension, "m4a" when it
    // has none) and keeps a new track at the front: the title trimmed (blank gives "Voice Track "
    // and the date and time), the length (negative as 0), the category trimmed (blank as none).
    // On a file error nothing changes and the source stays where it was.
    VoiceTrackResult<VoiceTrackItem> addRecording(const QString& sourcePath, const QString& title,
        const std::optional<QString>& categoryName, double durationSeconds);
    // Moves the file into "PlayoutClips" as "vt-unsaved-<UUID>.<ext>" ("caf" when it has no
    // extension) and gives a log item for it (blank title: "Segue Voice Track"). The library does
    // not change.
    VoiceTrackResult<PlayoutItem> makeUnsavedPlayoutItem(const QString& sourcePath, const QString& title,
        double durationSeconds);
    // Replaces the stored track with the same id, normalised (trimmed title or "Voice Track", trims
    // kept inside the length with 0.1 s between them). Nothing when the id is not stored.
    void updateTrack(const VoiceTrackItem& track);
    // Removes the take, its rendered clips and its entry (also when the file is already gone). The
    // take's file stays while another record names it. Log rows that play it are the caller's: see
    // PlayoutEngine::voiceTrackRows.
    void deleteTrack(const VoiceTrackItem& track);
    // The same for several tracks, with one save.
    void deleteTracks(const QList<VoiceTrackItem>& tracks);
    // Sets (trimmed) or clears (none or blank) the category of the stored track with that id.
    void setCategory(const std::optional<QString>& categoryName, const VoiceTrackItem& track);
    // The same for several tracks, with one save.
    void setCategory(const std::optional<QString>& categoryName, const QList<VoiceTrackItem>& tracks);
    // Newest first; all tracks for none; "Uncategorized" (any letter case) gives those without.
    QList<VoiceTrackItem> tracksInCategory(const std::optional<QString>& categoryName) const;

    // Categories (names compared without regard to letter case).

    // Adds a category unless the trimmed name is blank or taken; colour and icon as given.
    void addCategory(const QString& name, const QString& colorHex, const QString& iconSymbol);
    // Replaces the category with the same id (blank icon: "mic.fill") and moves its tracks to the
    // new name; adds it when the id is not stored.
    void updateCategory(const VoiceTrackCategory& category);
    // Removes every category of that name and clears it from its tracks.
    void deleteCategory(const QString& name);
    std::optional<VoiceTrackCategory> category(const QString& name) const;
    QStringList categoryNames() const;

    // Clips and log items.

    // The file that plays the track's audible window: the stored take when nothing is trimmed,
    // else a rendered clip in "PlayoutClips", made again when the cached one does not measure the
    // window's length within one frame.
    VoiceTrackResult<QString> playableClipURL(const VoiceTrackItem& track);
    // Writes the frames of [start, end) seconds of the source to the destination as 44.1 kHz float
    // stereo CAF. The clip is written under a temporary name and renamed only when it holds every
    // frame of the window, so a destination never holds a cut-short clip.
    std::optional<VoiceTrackError> renderTrimmedClip(const QString& sourcePath, const QString& destinationPath,
        double startSeconds, double endSeconds) const;
    // The log item of a track: its playable clip, or the stored take limited to the window by its
    // silence scan when rendering fails. Never fails.
    PlayoutItem makePlayoutItem(const VoiceTrackItem& track);
    // A voice-track log item (a "Sweepers" imaging row) for a file; the scan covers the window
    // inside the stored take when the file is the track's own, else the whole file.
    PlayoutItem buildPlayoutItem(const QString& title, const QString& filePath,
        const std::optional<VoiceTrackItem>& track, double durationSeconds) const;
    // Removes the rendered clips "vt-<id>-…" of a track; "vt-unsaved-" files stay.
    void removeCachedClips(const QUuid& trackId) const;

    void setClipFrameReader(ClipFrameReader reader);

signals:
    void itemsChanged();
    void missingItemsChanged();
    void categoriesChanged();

private:
    void load();
    void save();
    // In category order: by name under the list collator, stable.
    static QList<VoiceTrackCategory> sortedByName(QList<VoiceTrackCategory> categories);
    void setItems(QList<VoiceTrackItem> items);
    void setMissingItems(QList<VoiceTrackItem> items);
    void setCategories(QList<VoiceTrackCategory> categories);
    QString libraryFilePath() const;
    // The take's rendered clips, and its file too when `removeTake` and it is a take file.
    void removeTrackFiles(const VoiceTrackItem& track, bool removeTake) const;
    // The take's file is there as a regular file of the folder, not a link.
    bool hasTakeFile(const VoiceTrackItem& track) const;
    // Moves a file to the destination, first removing what is there.
    static std::optional<VoiceTrackError> moveFile(const QString& sourcePath, const QString& destinationPath);
    bool isClipValid(const QString& clipPath, const VoiceTrackItem& track) const;
    // A clip's file as found: its size and modification time. Equal stamps mean the same file.
    static std::pair<qint64, qint64> stampOf(const QString& clipPath);

    QString m_baseDir;
    QList<VoiceTrackItem> m_items;
    QList<VoiceTrackItem> m_missingItems;
    QList<VoiceTrackCategory> m_categories;
    bool m_isLoaded = false;
    // False while an unreadable library file could not be moved aside.
    bool m_fileWritable = true;
    ClipFrameReader m_clipFrameReader;
    // The clips found whole (measured or rendered here), by path, with the stamp of the file then:
    // a clip whose file has not changed since is not measured again (a long take decodes for a
    // good part of a second).
    QHash<QString, std::pair<qint64, qint64>> m_wholeClips;
};

} // namespace kestovane
