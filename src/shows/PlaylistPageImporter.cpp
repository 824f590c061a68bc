/*
 * Walks the shuffled links one request at a time. fetchNext() starts a page, and its answer
 * reaches pageFinished(), which merges the tracks and calls fetchNext() again until the links run
 * out and finish() answers the waiting callers. A new load and cancel() both raise the generation
 * number, so an answer that carries an older one is ignored.
 */
#include "shows/PlaylistPageImporter.h"

#include "platform/foundation/GuardedGet.h"
#include "shows/PlaylistPageReading.h"

#include <QPointer>

#include <random>

namespace kestovane {

PlaylistPageImporter::PlaylistPageImporter(QObject* parent)
    : QObject(parent)
    , m_random(std::random_device{}())
{
}
PlaylistPageImporter::~PlaylistPageImporter()
{
    // Stops the request only; callers still waiting are not called.
    abortReply();
}

void PlaylistPageImporter::loadAutomationSpotifyTracks(const QStringList& links, Completion completion)
{
    abortReply();
    m_waiting.append(std::move(completion));
    const std::uint64_t generation = ++m_generation;
    m_links = PlayoutAutomationScheduler::shuffled(links, m_random);
    m_next = 0;
    m_result.clear();
    m_seen.clear();
    fetchNext(generation);
}

void PlaylistPageImporter::cancel()
{
    if (isLoading()) {
        // Raised before the callers run, so that a late answer no longer matches.
        ++m_generation;
        abortReply();
        finish({});
    }
}

void PlaylistPageImporter::fetchNext(std::uint64_t generation)
{
    // Links that name no page are passed over here. If none names one, finish() runs before
    // loadAutomationSpotifyTracks() returns, so a completion can run inside the call that supplied
    // it.
    while (m_next < m_links.size()) {
        if (fetchPlaylistTracks(m_links.at(m_next++), generation)) {
            return;
        }
    }
    // Taken out of m_result before the callers run, since a completion may start a new load that
    // uses the same members.
    Tracks result = PlayoutAutomationScheduler::shuffled(std::exchange(m_result, {}), m_random);
    m_seen.clear();
    finish(result);
}

bool PlaylistPageImporter::fetchPlaylistTracks(const QString& link, std::uint64_t generation)
{
    const std::optional<QUrl> page = PlaylistPageReading::embedPlaylistURL(link, PlaylistPageReading::playlistPageBase());
    if (!page) {
        return false;
    }
    GuardedGetRequest request;
    request.url = *page;
    request.timeoutSeconds = m_timeoutSeconds;
    request.maxBodyBytes = kMaxPageBytes;
    m_request = Cancellation::make();
    QPointer<PlaylistPageImporter> self(this);
    guardedGet(request, [self, generation](const GuardedGetResult& result) {
        // A cancelled request belongs to a load that was replaced or ended.
        if (self && result.outcome != GuardedGetResult::Outcome::cancelled) {
            // Any other answer counts as an empty page, so the walk still goes on to the next
            // link.
            const bool ok = result.isAnswered() && result.status == 200;
            self->pageFinished(generation, ok ? PlaylistPageReading::tracksFromPage(result.body) : Tracks{});
        }
    }, m_request);
    return true;
}

void PlaylistPageImporter::pageFinished(std::uint64_t generation, const Tracks& tracks)
{
    if (generation != m_generation) {
        return;
    }
    for (const AutomationSpotifyTrack& track : PlayoutAutomationScheduler::shuffled(tracks, m_random)) {
        // Lower case serves the comparison only: "Song|Artist" and "SONG|artist" share a key, and
        // the first one met is kept as written.
        const QString key = (track.title + u'|' + track.artist).toLower();
        if (!m_seen.contains(key)) {
            m_seen.insert(key);
            m_result.append(track);
        }
    }
    fetchNext(generation);
}

void PlaylistPageImporter::finish(const Tracks& tracks)
{
    // Emptied before the first call, so isLoading() is already false inside a completion, and a
    // load started there queues its own completion for later instead of joining this loop.
    const QList<Completion> waiting = std::exchange(m_waiting, {});
    for (const Completion& completion : waiting) {
        completion(tracks);
    }
}

void PlaylistPageImporter::abortReply()
{
    if (CancellationPtr request = std::exchange(m_request, {})) {
        request->cancel();
    }
}

} // namespace kestovane
