#pragma once

#include "platform/foundation/Cancellation.h"
#include "shows/AutomationCandidateChoice.h"
#include "shows/AutomationSpotifyTrack.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>

namespace kestovane {

// Imports the tracks of public playlist pages: for a list of links it fetches one page after the
// other, each the embed page built from the link's playlist ID under the configured page address
// (a link naming no ID makes no request), and merges their tracks: links and each page's tracks
// shuffled, each title and artist once (letter case aside), the result shuffled again.
//
// One load at a time: a newer load aborts the older one, and every caller still waiting receives
// the newer load's result, so no caller ever sees the tracks of links that were replaced. A page
// counts only with status 200, within the time-out and under the size cap; redirects stay on the
// same origin (the application's guarded GET). Every failure gives no tracks for that page. Main thread only.
class PlaylistPageImporter final : public QObject {
    Q_OBJECT
public:
    using Tracks = QList<AutomationSpotifyTrack>;
    using Completion = std::function<void(const Tracks&)>;

    static constexpr double kTransferTimeoutSeconds = 15;
    static constexpr qint64 kMaxPageBytes = 8 * 1024 * 1024;

    explicit PlaylistPageImporter(QObject* parent = nullptr);
    ~PlaylistPageImporter() override;

    void setTimeoutSeconds(double seconds) { m_timeoutSeconds = seconds; }

    // Loads the links' tracks; `completion` runs once, with this load's result or a newer one's.
    void loadAutomationSpotifyTracks(const QStringList& links, Completion completion);
    // Ends the running load; its callers receive an empty list.
    void cancel();
    bool isLoading() const { return !m_waiting.isEmpty(); }

private:
    void fetchNext(std::uint64_t generation);
    // Starts the request of one link's page; false when the link names no page (no request).
    bool fetchPlaylistTracks(const QString& link, std::uint64_t generation);
    void pageFinished(std::uint64_t generation, const Tracks& tracks);
    void finish(const Tracks& tracks);
    void abortReply();

    AutomationRandom m_random;
    double m_timeoutSeconds = kTransferTimeoutSeconds;
    std::uint64_t m_generation = 0;
    QList<Completion> m_waiting;
    QStringList m_links;
    qsizetype m_next = 0;
    Tracks m_result;
    QSet<QString> m_seen;
    // The request in flight; cancelling it makes its answer arrive as a failure.
    CancellationPtr m_request;
};

} // namespace kestovane
