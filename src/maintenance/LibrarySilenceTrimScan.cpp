/*
 * Checks song files for existence and read access on a worker, requests their silence scans and
 * gathers the results into one outcome. analyzeSilenceTrimSong makes the job of one song, and
 * runLibrarySilenceTrimScan feeds such jobs to a BoundedScanPool, which limits how many are in
 * flight. Each result passes through the tally before the progress callback sees it, and the
 * finished tally is handed to done. A file that cannot be scanned becomes a skipped entry with a
 * reason and does not stop the others.
 */
#include "maintenance/LibrarySilenceTrimScan.h"

#include "platform/foundation/BackgroundTaskRunner.h"
#include "maintenance/BoundedScanPool.h"
#include "maintenance/SilenceScanRequest.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace kestovane {

namespace {

// Any thread.
std::optional<QString> fileProblem(const QString& path)
{
    // A url that is not a local file gives an empty path and is reported as missing as well. This
    // test comes first so that a missing file is not reported as a permission problem.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return QString::fromLatin1(kSilenceTrimFileMissing);
    }
    // access returns 0 when reading is allowed. It takes the name as bytes, so the path is first
    // put into the encoding of the file system.
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0) {
        return QString::fromLatin1(kSilenceTrimNoReadPermission);
    }
    return std::nullopt;
}

// The file checks on a worker, then the scan request. Withdrawn during the checks, the job just
// never asks for the scan.
class SilenceTrimSongJob final : public AnalysisJob {
public:
    SilenceTrimSongJob(const Song& song, std::function<void(SilenceTrimJobResult)> finished)
    {
        // The task copies what it needs and shares the state instead of holding the job itself, so
        // it may outlive the job. The worker part just checks the file; the state is read and
        // written in the returned continuation.
        BackgroundTaskRunner::threadPool()->start(
            [state = m_state, url = song.url, id = song.id, title = song.title,
                finished = std::move(finished)]() -> BackgroundTaskRunner::Continuation {
                std::optional<QString> problem = fileProblem(url.toLocalFile());
                return [state, url, id, title, finished, problem] {
                    // Withdrawn while the file was being checked: the job ends here without
                    // calling finished.
                    if (state->withdrawn) {
                        return;
                    }
                    if (problem) {
                        finished(SilenceTrimJobResult{id, title, std::nullopt, problem});
                        return;
                    }
                    // Kept in the shared state so that withdraw can reach it from now on.
                    state->request = SilenceScanRequest::start(url, AnalysisPriority::userInitiated,
                        [id, title, finished](std::optional<SilenceScanResult> scan) {
                            std::optional<QString> reason;
                            // A result carries a reason exactly when it has no scan.
                            if (!scan) {
                                reason = QString::fromLatin1(kSilenceTrimDecodeFailed);
                            }
                            finished(SilenceTrimJobResult{id, title, std::move(scan), std::move(reason)});
                        });
                };
            });
    }

    bool withdraw() override
    {
        // Before the request exists, the flag alone stops the job. Afterwards the request decides:
        // if it can no longer be withdrawn, the answer is false and the flag stays unset.
        if (m_state->request && !m_state->request->withdraw()) {
            return false;
        }
        m_state->withdrawn = true;
        return true;
    }

private:
    struct State {
        bool withdrawn = false;
        std::unique_ptr<SilenceScanRequest> request;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Gathers the results of one scan. Failed songs count as completed too: 9 scans and 1 failure give
// a completed count of 10.
struct SilenceTrimTally {
    std::int64_t completed = 0;
    LibrarySilenceTrimScanOutcome outcome;

    void take(SilenceTrimJobResult result)
    {
        ++completed;
        if (result.scan) {
            outcome.results.insert(result.id, *result.scan);
            return;
        }
        ++outcome.failures;
        // The entry gets an id of its own, not the song's. The fallback text serves a result that
        // has neither a scan nor a reason.
        outcome.skippedDetails.append(LibrarySilenceTrimSkippedDetail{QUuid::createUuid(), result.title,
            result.reason.value_or(QString::fromLatin1(kSilenceTrimUnknownError))});
    }
};

} // namespace

std::unique_ptr<AnalysisJob> analyzeSilenceTrimSong(const Song& song, std::function<void(SilenceTrimJobResult)> finished)
{
    return std::make_unique<SilenceTrimSongJob>(song, std::move(finished));
}

void runLibrarySilenceTrimScan(const QList<Song>& songs, int workerCount, SilenceTrimProgress progress,
    std::function<void(LibrarySilenceTrimScanOutcome)> done, std::shared_ptr<ScanCancellation> cancellation)
{
    using Pool = BoundedScanPool<SilenceTrimJobResult>;
    auto tally = std::make_shared<SilenceTrimTally>();
    Pool::Steps steps;
    steps.inputCount = songs.size();
    steps.width = workerCount;
    // The step owns a copy of the list, so the reference to the song stays valid while the job is
    // being made. Each call advances the index by one and adds one job.
    steps.startNext = [songs](qsizetype& next, Pool::Group& group) {
        const Song& song = songs[next++];
        group.add([&song](Pool::Group::Finished finished) { return analyzeSilenceTrimSong(song, std::move(finished)); });
    };
    steps.take = [tally, progress = std::move(progress)](SilenceTrimJobResult result) {
        // Copied first, because the result is moved into the tally before progress needs the
        // title.
        const QString title = result.title;
        tally->take(std::move(result));
        // The callback may be empty, and calling an empty std::function throws.
        if (progress) {
            progress(tally->completed, title);
        }
    };
    // Moves the outcome out of the tally, so this step is good for one call, after the last result
    // has been taken.
    steps.finish = [tally, done = std::move(done)] { done(std::move(tally->outcome)); };
    Pool::run(std::move(steps), std::move(cancellation));
}

} // namespace kestovane
