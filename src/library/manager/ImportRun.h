#pragma once

#include "library/BatchedTagReads.h"
#include "library/DroppedDuplicates.h"
#include "library/Song.h"
#include "library/SongCache.h"
#include "library/manager/LibraryImport.h"
#include "platform/audio/AudioFileEnumeration.h"
#include "platform/foundation/AsyncSemaphore.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class MusicLibraryManager;

// One run of the full import or of the scan for new songs: the folders it walks, the files it
// reads three at a time, and its progress publication. Everything runs on the main thread; walks
// and reads answer there. A run whose generation is no longer the import's drops what arrives.
//
// Made and held by LibraryImport; the run keeps itself alive through the callbacks of its walks
// and reads.
struct ImportRun : std::enable_shared_from_this<ImportRun> {
    // The files a full import found, with their paths, and (worked out beside them when no
    // duplicate is remembered) the files to read as the song cache stood at `pickedAtRevision`.
    struct NewFiles {
        QList<QUrl> urls;
        QSet<QString> paths;
        QList<BatchedTagReads::File> reads;

        void reserve(qsizetype count)
        {
            urls.reserve(count);
            paths.reserve(count);
            reads.reserve(count);
        }
        void add(const QUrl& url, const QString& path)
        {
            urls.append(url);
            reads.append({url.toLocalFile(), path});
            paths.insert(path);
        }
        // Leaves the files of these paths unread.
        void leaveOut(const QSet<QString>& left)
        {
            QList<QUrl> keptUrls;
            QList<BatchedTagReads::File> keptReads;
            for (qsizetype i = 0; i < reads.size(); ++i) {
                if (!left.contains(reads[i].key)) {
                    keptUrls.append(urls[i]);
                    keptReads.append(reads[i]);
                }
            }
            urls = std::move(keptUrls);
            reads = std::move(keptReads);
            paths.removeIf([&left](const QString& path) { return left.contains(path); });
        }
    };
    // Which files remembered as duplicates stay left out (still as they were, beside the file
    // they repeat) and which are forgotten, to be read again.
    struct RememberedCheck {
        QHash<QString, DroppedDuplicates::File> checked; // the remembered files as they were checked
        QSet<QString> unchanged;
        QStringList forgotten;
    };
    struct FoundFiles {
        QList<QUrl> found;
        QSet<QString> paths;
        // Walked files left out of `found`: remembered duplicates, unchanged, beside the files
        // shown from the cache (their paths are in `paths`).
        qsizetype leftOutOfFound = 0;
        // Worked out beside the walk's results, as the song cache stood at `pickedAtRevision`.
        std::optional<NewFiles> picked;
        std::optional<RememberedCheck> remembered;
        quint64 pickedAtRevision = 0;
    };

    enum class Kind { fullImport, newSongs };

    QPointer<MusicLibraryManager> manager;
    LibraryImport* owner = nullptr; // lives as long as the manager
    Kind kind = Kind::fullImport;
    quint64 generation = 0;
    QList<QUrl> folders;
    std::function<void(qint64)> completion; // the scan for new songs

    // Discovery.
    int walksPending = 0;
    QList<QStringList> walkedPathsPerFolder; // as each folder's walk gave them
    QList<bool> walkedPerFolder;
    QList<QStringList> unlistedPerFolder; // subfolders that could not be listed
    LibraryImport::WalkDigest walkDigest;
    QList<QUrl> collected; // from walks that gave URLs
    QStringList walkedPrefixes;
    QStringList unwalkedPrefixes;
    QSet<QString> listedFolders; // every folder the walks listed
    QSet<QString> knownPaths; // the scan for new songs: the songs' paths at its start

    // Loading.
    QList<QUrl> found;
    QSet<QString> foundPaths;
    qsizetype foundLeftOut = 0; // FoundFiles::leftOutOfFound
    // Files left out by an earlier import as duplicates that are still as they were: not read.
    QSet<QString> rememberedDuplicates;
    quint64 cacheRevisionAtStart = 0;
    QList<QUrl> newFiles;
    QSet<QString> newPaths;
    std::optional<NewFiles> pickedFiles;
    qint64 processed = 0;
    qint64 lastPublished = 0;
    double lastPublishedTime = 0;
    qint64 stride = 1;
    qint64 taken = 0;
    std::unique_ptr<AsyncSemaphore> semaphore;
    std::weak_ptr<BatchedTagReads> batchedReads;

    // What a full import into an empty library showed from the song cache before its walks: the
    // files, in path order, and the cache and songs as they stood then. When the walks find those
    // files and nothing is dropped or pruned, the songs shown are the import's result as they are.
    struct ShownFromCache {
        QList<QUrl> files;
        quint64 cacheRevision = 0;
        quint64 songsRevision = 0;
        // Worked out over the files shown while the walks run; it holds while the cache does.
        std::optional<LibraryImport::DuplicatePlan> duplicates;
    };
    std::optional<ShownFromCache> shownFromCache;

    bool current() const { return manager && owner->m_scanGeneration == generation; }

    static std::shared_ptr<ImportRun> make(LibraryImport& owner, Kind kind, QList<QUrl> folders);
    void start();
    // A start's import: the songs the cache holds are shown first, then the folders are walked.
    bool showsCachedSongsFirst() const;
    void showCachedSongsThenWalk();
    void showCachedSongs(LibraryImport::CachedSongs cached, quint64 cacheRevision, quint64 songsRevision);
    // The walks and the duplicate check of the songs shown, once a view has them on screen.
    void checkShownSongsOnceOnScreen();
    void startWalks();
    void planShownDuplicatesInBackground();
    // The walked paths, when the walks found exactly the files shown from the cache and besides
    // them only files remembered as duplicates (checked on a worker); nothing when they did not.
    struct ShownFilesFound {
        QSet<QString> paths;
        qsizetype remembered = 0; // walked files that are remembered duplicates
    };
    static std::optional<ShownFilesFound> shownFilesFound(const QList<QStringList>& perFolder,
        const QHash<QString, SongCache>& cache, const QHash<QString, DroppedDuplicates::File>& remembered,
        const QList<QUrl>& shownFiles);
    // The rebuild would publish what is shown already.
    struct RebuildPlan;
    bool rebuildKeepsShownSongs(const RebuildPlan& plan) const;
    void takeWalk(qsizetype folderIndex, AudioFileWalk walk);
    void allWalked();
    void takeFound(QList<QUrl> files);
    void takeFound(FoundFiles files);

    // The folders hold the same files as at the end of the last full import, and neither the song
    // cache nor the songs changed since: the import would read nothing and drop nothing, so its
    // songs are published again as they are.
    void republishUnchanged();

    // --- The full import ---
    void filesFound();

    // Small libraries are rebuilt in one go. A large one would hold the main thread for a good
    // part of a second: the entries to prune and the duplicates are decided on a worker from a
    // snapshot of the song cache, and the songs are then made a slice per turn of the event loop.
    void rebuildLibrary();

    struct RebuildPlan {
        quint64 cacheRevision = 0;
        QStringList missing;
        LibraryImport::DuplicatePlan duplicates;
        // The kept files are those shown from the cache, in the same order (compared on the worker:
        // tens of thousands of URLs).
        bool keepsShownFiles = false;
    };

    void planRebuildInBackground();
    void applyRebuildPlan(RebuildPlan plan);

    struct Assembly {
        QList<QUrl> kept;
        qint64 dropped = 0;
        QHash<QString, QUuid> idsByPath;
        QList<Song> songs;
        qsizetype next = 0;
        qint64 newSongs = 0;
        quint64 cacheRevision = 0;
    };

    void assembleNextSlice(const std::shared_ptr<Assembly>& assembly);
    qint64 countNewSongs(const QList<QUrl>& kept) const;
    // `songs` nothing: the songs shown stay as they are.
    void finishRebuild(std::optional<QList<Song>> songs, qint64 newSongs, qint64 dropped);

    // The run may outlive its end a while (its readers sync the disk), but not its lists. Freeing
    // the lists of a large library takes tens of milliseconds: they are handed over whole, to be
    // let go of off the main thread.
    struct WorkingSets {
        QSet<QString> sharedTexts;
        QList<QUrl> found;
        QSet<QString> foundPaths;
        QList<QUrl> newFiles;
        QSet<QString> newPaths;
        QSet<QString> rememberedDuplicates;
        QSet<QString> knownPaths;
        QList<QUrl> assembled;
        QHash<QString, QUuid> idsByPath;
    };
    std::shared_ptr<WorkingSets> takeWorkingSets();

    // A remembered duplicate is read again once it changed, or once the file it repeats is gone
    // from the library; it is forgotten when it is gone itself (see pruneMissingEntries). The
    // check looks at every such file on disk: any thread, on copies.
    static RememberedCheck checkRememberedDuplicates(const QHash<QString, DroppedDuplicates::File>& remembered,
        const QSet<QString>& foundPaths, const QHash<QString, SongCache>& cache);
    void takeRememberedDuplicates(const RememberedCheck& check);

    // An entry goes when its file was not found in a folder that was listed, or when it lies under
    // none of the music folders. Entries in a folder that could not be listed (an unplugged drive,
    // a subfolder without permission, a mount point whose drive is gone) keep the operator's edits
    // until the folder is back. So do the files remembered as duplicates.
    struct MissingTest {
        QSet<QString> foundPaths;
        QStringList walkedPrefixes;
        QStringList unwalkedPrefixes;
        QSet<QString> listedFolders;

        bool operator()(const QString& path) const;
    };

    MissingTest missingTest() const { return {foundPaths, walkedPrefixes, unwalkedPrefixes, listedFolders}; }

    // Any thread.
    static QStringList missingEntries(const QHash<QString, SongCache>& cache, const MissingTest& isMissing);
    void pruneMissingEntries(const QStringList& missing);

    // --- The scan for new songs ---
    void newSongFilesFound();
    void appendNewSongs();
    void finish(qint64 count);

    // --- Shared: picking and reading the new files ---
    template <typename IsNew>
    void pickNewFiles(IsNew isNew);

    // Reads the new files: in batches on the manager's readers, or, with a reader of a test's
    // own, three at a time, taking each result as its read finishes.
    void readNewFiles(qint64 alreadyCounted);
    void readNewFilesInBatches();
    void takeBatch(const QList<BatchedTagReads::Read>& batch);
    void cancelReads();
    void takeResult(const LibraryImport::LoadedSongMetadata& loaded);
};

} // namespace kestovane
