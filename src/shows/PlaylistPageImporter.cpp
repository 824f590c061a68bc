#include "shows/PlaylistPageImporter.h"

#include "shows/PlaylistPageReading.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>
#include <random>

namespace kestovane {
namespace {

bool answeredOk(QNetworkReply* reply)
{
    return reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

} // namespace

PlaylistPageImporter::PlaylistPageImporter(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_random(std::random_device{}())
{
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

PlaylistPageImporter::~PlaylistPageImporter()
{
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
        ++m_generation;
        abortReply();
        finish({});
    }
}

void PlaylistPageImporter::fetchNext(std::uint64_t generation)
{
    while (m_next < m_links.size()) {
        if (fetchPlaylistTracks(m_links.at(m_next++), generation)) {
            return;
        }
    }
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
    QNetworkReply* reply = m_network->get(QNetworkRequest(*page));
    m_reply = reply;
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, this, [this, reply, body, generation] {
        *body += reply->read(kMaxPageBytes + 1 - body->size());
        if (body->size() > kMaxPageBytes) {
            abortReply();
            pageFinished(generation, {});
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, generation] {
        const bool ok = answeredOk(reply);
        if (ok) {
            *body += reply->readAll();
        }
        abortReply();
        pageFinished(generation, ok && body->size() <= kMaxPageBytes ? PlaylistPageReading::tracksFromPage(*body) : Tracks{});
    });
    m_timeout = Clock::shared().after(m_timeoutSeconds, [this, generation] {
        m_timeout = kNoTimer;
        abortReply();
        pageFinished(generation, {});
    }, this);
    return true;
}

void PlaylistPageImporter::pageFinished(std::uint64_t generation, const Tracks& tracks)
{
    if (generation != m_generation) {
        return;
    }
    for (const AutomationSpotifyTrack& track : PlayoutAutomationScheduler::shuffled(tracks, m_random)) {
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
    const QList<Completion> waiting = std::exchange(m_waiting, {});
    for (const Completion& completion : waiting) {
        completion(tracks);
    }
}

void PlaylistPageImporter::abortReply()
{
    Clock::shared().cancel(m_timeout);
    m_timeout = kNoTimer;
    if (QNetworkReply* reply = m_reply.data()) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

} // namespace kestovane
