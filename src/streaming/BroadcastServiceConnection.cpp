// BroadcastService: starting and stopping a stream, the source connection, the three logins, the
// failure path and the reconnects.

#include "streaming/BroadcastService.h"

#include "platform/foundation/SerialQueue.h"
#include "streaming/BroadcastEncoderState.h"
#include "streaming/ProgramMixFanOut.h"
#include "streaming/SourceConnection.h"
#include "streaming/SourceLogin.h"
#include "streaming/StreamMetadataUpdater.h"
#include "playout/PlayoutEngine.h"
#include "playout/PlayoutItem.h"

#include <QPointer>
#include <QStringDecoder>

#include <algorithm>

namespace kestovane {

namespace {

// Both limits count the bytes gathered since the login was sent and are tested with "greater
// than". A Shoutcast password reply of exactly 4,096 bytes without a verdict still waits for more;
// one of 4,097 fails.
constexpr qsizetype kLegacyReplyLimit = 4096;
// Applies only while the gathered bytes do not decode as UTF-8. Below it a decoding error just
// means waiting, because a multi-byte character may be split between two reads.
constexpr qsizetype kUnreadableReplyLimit = 16384;
constexpr double kSendWatchIntervalSeconds = 1.0;

// Chosen by the phase the close interrupted, so the caller must pass the phase before resetting
// it. Idle covers a live stream as well as the time before the login is sent. The switch has no
// default, so the compiler can point out a phase added without a text.
QString closedMessage(BroadcastService::HandshakePhase phase)
{
    using Phase = BroadcastService::HandshakePhase;
    switch (phase) {
    case Phase::idle:
        return QStringLiteral("Server closed the connection");
    case Phase::waitingForIcecastResponse:
        return QStringLiteral("Icecast dropped the source connection during handshake. Check the mount, source "
                              "credentials, and whether the server expects Icecast instead of Shoutcast.");
    case Phase::waitingForShoutcastPasswordResponse:
        return QStringLiteral("Shoutcast dropped the source connection during handshake. Check the source port "
                              "(often listener port + 1), source password, and that the server type is really Shoutcast.");
    case Phase::waitingForShoutcastCompatResponse:
        return QStringLiteral("Shoutcast v2-compatible source login was rejected. Check the username, password, "
                              "mount/stream ID, and whether the host expects Icecast-compatible source credentials.");
    }
    return {};
}

} // namespace

// --- Start, stop, reconnect --------------------------------------------------------------------

void BroadcastService::startStreaming(const BroadcastStreamConfig& config)
{
    if (m_isStreaming || m_isConnecting) {
        return;
    }
    if (config.host.trimmed().isEmpty()) {
        setStatusText(kHostRequiredStatus);
        return;
    }
    if (config.password.isEmpty()) {
        setStatusText(kPasswordRequiredStatus);
        return;
    }
    // Values go into the login lines as stored: a line break would forge a header.
    if (const std::optional<QString> unsafe = SourceLogin::unsafeFieldsMessage(config)) {
        setStatusText(*unsafe);
        return;
    }
    // The encoder is tried only once the mix engine runs, so at most one reason is reported.
    // Nothing of the new profile has been stored by this point: a failure leaves m_activeConfig
    // and the login state as they were.
    QString engineError;
    std::optional<QString> startError;
    if (!startMixEngine(&engineError)) {
        startError = engineError;
    } else if (const std::optional<BroadcastError> encoderError = m_encoder->startEncoder(config.codec, config.bitrateKbps)) {
        startError = encoderError->message;
    }
    if (startError) {
        setStatusText(kEngineStartFailedPrefix + *startError);
        setIsConnecting(false);
        setIsStreaming(false);
        return;
    }
    // The profile and codec must be in place before the connection opens, since
    // beginSourceHandshake() and handshakeSucceeded() read them and do nothing without a profile.
    m_activeConfig = config;
    m_activeCodec = config.codec;
    m_handshakePhase = HandshakePhase::idle;
    m_handshakeBuffer.clear();
    // Each start begins with the legacy password login again, an automatic reconnect included,
    // even if the previous stream got through with the compatible request.
    m_shoutcastStrategy = ShoutcastHandshakeStrategy::legacyV1;
    setLastErrorMessage(std::nullopt);
    setHandshakeMessage(std::nullopt);
    m_isConnecting = true;
    setStatusText(QStringLiteral("Connecting to %1:%2...").arg(config.host).arg(config.port));
    emit isConnectingChanged();
    // Needs m_isConnecting to be true already: a connecting stream counts as a need for the mix,
    // so the program is being fed before the login is answered.
    updateCaptureRouting();
    openSourceConnection(config);
}

void BroadcastService::stopStreaming()
{
    // First, so that a start still waiting on the Clock cannot bring the stream back after this
    // stop.
    cancelReconnect();
    setIsStreaming(false);
    setIsConnecting(false);
    setStatusText(kNotConnectedStatus);
    setLastErrorMessage(std::nullopt);
    setHandshakeMessage(std::nullopt);
    m_lastDisconnectedAt = Clock::shared().now();
    // The encoder lets go of the connection before it is cancelled and released, the same order as
    // in the failure path.
    m_encoder->detachConnection();
    cancelConnection();
    m_metadata->dropWaiting();
    m_activeConfig.reset();
    m_handshakePhase = HandshakePhase::idle;
    m_handshakeBuffer.clear();
    emit streamStatusChanged();
    // Last, because the need for the mix is judged from the flags and the pending reconnect, which
    // have all been cleared by now.
    updateCaptureRouting();
}

void BroadcastService::reconnectStream()
{
    // The failure path leaves m_activeConfig set, so this also works during the 3 s wait after a
    // failure: stopStreaming() cancels that wait and the start comes after 0.3 s instead.
    if (!m_activeConfig) {
        setStatusText(kNoActiveStreamStatus);
        return;
    }
    // A copy, not a reference: stopStreaming() empties m_activeConfig.
    const BroadcastStreamConfig config = *m_activeConfig;
    stopStreaming();
    // Kept as the pending reconnect, so that a stop within the 0.3 s cancels the start too.
    m_reconnectTask = Clock::shared().after(kManualReconnectDelaySeconds, [this, config] {
        // The id is cleared before the start, so the timer that has just fired no longer counts as
        // a pending reconnect. The routing is reconciled again afterwards because startStreaming()
        // can return early, for example on an engine failure, without doing so itself.
        m_reconnectTask = kNoTimer;
        startStreaming(config);
        updateCaptureRouting();
    }, this);
    // stopStreaming() reconciled the routing before this timer existed. Now the pending reconnect
    // counts as a need, so the mix is fed again through the 0.3 s.
    updateCaptureRouting();
}

void BroadcastService::cancelReconnect()
{
    if (m_reconnectTask != kNoTimer) {
        Clock::shared().cancel(m_reconnectTask);
        m_reconnectTask = kNoTimer;
    }
}

// --- The connection ----------------------------------------------------------------------------

std::function<void()> BroadcastService::whileCurrent(const std::shared_ptr<SourceConnection>& connection, std::function<void()> fn)
{
    // The wrapper runs fn on whatever thread calls it; it does not switch threads itself. Both the
    // service and the connection are held weakly and checked at the moment of the call, so a timer
    // left over from a replaced connection does nothing, and fn may use the service's raw pointer.
    QPointer<BroadcastService> self(this);
    std::weak_ptr<SourceConnection> weak = connection;
    return [self, weak, fn = std::move(fn)] {
        if (self && self->isCurrent(weak.lock())) {
            fn();
        }
    };
}

bool BroadcastService::isCurrent(const std::shared_ptr<SourceConnection>& connection) const
{
    // The null test matters: a connection that is gone locks to null, which would otherwise equal
    // the empty m_connection after cancelConnection() and let a stale event through.
    return connection && connection == m_connection;
}

void BroadcastService::openSourceConnection(const BroadcastStreamConfig& config)
{
    // A port outside the range is moved to its nearest end: 0 becomes 1 and 70,000 becomes 65,535.
    const quint16 port = quint16(std::clamp<qint64>(config.port, 1, 65535));
    cancelConnection();
    // The events refer to the connection through the slot filled right after it is made.
    auto made = std::make_shared<std::weak_ptr<SourceConnection>>();
    QPointer<BroadcastService> self(this);
    // Wraps a handler so that it runs only for the connection it was made for. All four handlers
    // share the slot, which is empty until the connection exists; an event before that would be
    // dropped. The slot is weak, so the handlers stored with the connection do not keep it alive.
    auto current = [self, made](auto fn) {
        return [self, made, fn](auto&&... arguments) {
            if (self && self->isCurrent(made->lock())) {
                fn(*self, arguments...);
            }
        };
    };
    SourceConnection::Events events;
    // The connecting time-out ends here, and the login message starts one of its own.
    events.ready = current([](BroadcastService& service) {
        service.cancelTimeout();
        service.beginSourceHandshake();
    });
    events.failed = current([](BroadcastService& service, const QString& error) { service.handleConnectionFailure(error); });
    events.received = current([](BroadcastService& service, const QByteArray& bytes) { service.handleHandshakeData(bytes); });
    events.closed = current([](BroadcastService& service) { service.handleConnectionClosed(); });
    m_connection = SourceConnection::make(config.host, port, std::move(events));
    // Seconds times kilobits times 1,000 / 8 gives bytes: at 128 kbps, 4 s come to 64,000 bytes.
    m_connection->setSendBufferBytes(
        int(kSendBufferSeconds * BroadcastEncoderState::clampedBitrateKbps(config.bitrateKbps) * 1000 / 8));
    *made = m_connection;
    // Comes after m_connection is set, because the time-out is bound to the current connection,
    // and before start(), so that the attempt is timed from its beginning.
    startTimeout(kNetworkTimeoutSeconds, kConnectTimedOutMessage);
    m_connection->start();
}

void BroadcastService::cancelConnection()
{
    // Ends everything tied to the connection: the time-out, the send watch and the connection
    // itself. Once m_connection is empty, events still under way fail isCurrent() and are dropped.
    // Does no harm when there is no connection.
    cancelTimeout();
    if (m_sendWatch != kNoTimer) {
        Clock::shared().cancel(m_sendWatch);
        m_sendWatch = kNoTimer;
    }
    if (m_connection) {
        m_connection->cancel();
        m_connection.reset();
    }
}

void BroadcastService::startTimeout(double seconds, const QString& message)
{
    cancelTimeout();
    m_timeout = Clock::shared().after(seconds, whileCurrent(m_connection, [this, message] {
        // Cleared before the failure is handled, since that may open the Shoutcast fallback
        // connection, which stores a new time-out id here. Clearing it afterwards would lose that
        // id, and the new time-out could not be cancelled.
        m_timeout = kNoTimer;
        handleConnectionFailure(message);
    }), this);
}

void BroadcastService::cancelTimeout()
{
    if (m_timeout != kNoTimer) {
        Clock::shared().cancel(m_timeout);
        m_timeout = kNoTimer;
    }
}

// While live, a server that stops taking the stream (it stops reading, or reads a trickle) ends
// it, so the reconnect can run.
void BroadcastService::watchSending()
{
    // What the server took as of the network thread's last look; each sample asks for the next.
    const auto sample = [this] {
        const StreamStallWatch::Sample now{Clock::shared().monotonicSeconds(), m_connection->bytesHanded(),
            m_connection->bytesTaken(), m_encoder->networkBackpressure().refusedBytes()};
        m_connection->sampleBytesTaken();
        return now;
    };
    // The first sample is the starting point for the later ones and also requests the first look
    // at what the server took.
    m_stallWatch.start(sample());
    // whileCurrent() ensures that m_connection is set when the sample reads it. The stall test
    // comes last because a stall ends in the failure path, which cancels the connection and this
    // repeating timer with it.
    m_sendWatch = Clock::shared().every(kSendWatchIntervalSeconds, whileCurrent(m_connection, [this, sample] {
        logMixDrops();
        if (m_stallWatch.isStalled(sample())) {
            handleConnectionFailure(kSendStalledMessage);
        }
    }), this);
}

// --- The login ---------------------------------------------------------------------------------

void BroadcastService::beginSourceHandshake()
{
    if (!m_connection || !m_activeConfig) {
        return;
    }
    const BroadcastStreamConfig& config = *m_activeConfig;
    // The strategy matters only to Shoutcast: Icecast has a single login and ignores it.
    if (config.provider == BroadcastProvider::icecast) {
        sendLoginMessage(SourceLogin::icecastSourceRequest(config, m_activeCodec), HandshakePhase::waitingForIcecastResponse);
    } else if (m_shoutcastStrategy == ShoutcastHandshakeStrategy::legacyV1) {
        sendLoginMessage(SourceLogin::shoutcastPassword(config), HandshakePhase::waitingForShoutcastPasswordResponse);
    } else {
        sendLoginMessage(SourceLogin::shoutcastCompatSourceRequest(config, m_activeCodec),
            HandshakePhase::waitingForShoutcastCompatResponse);
    }
}

void BroadcastService::sendLoginMessage(const QByteArray& bytes, HandshakePhase phase)
{
    // The phase is set and old bytes are dropped before sending, because handleHandshakeData()
    // ignores whatever arrives while the phase is idle.
    m_handshakePhase = phase;
    m_handshakeBuffer.clear();
    startTimeout(kNetworkTimeoutSeconds, kLoginTimedOutMessage);
    QPointer<BroadcastService> self(this);
    std::weak_ptr<SourceConnection> weak = m_connection;
    // Only an error needs handling here; a login sent successfully is decided by the reply or its
    // time-out. The check is made on the main thread, since the service or its connection may have
    // changed before the posted call runs.
    m_connection->send(bytes, [self, weak](const std::optional<QString>& error) {
        if (error) {
            runOnMainThread([self, weak, message = *error] {
                if (self && self->isCurrent(weak.lock())) {
                    self->handleConnectionFailure(message);
                }
            });
        }
    });
}

void BroadcastService::handleHandshakeData(const QByteArray& bytes)
{
    if (m_handshakePhase == HandshakePhase::idle) {
        return; // nothing is awaited (live, or the header block is on its way)
    }
    // The whole reply so far is decoded again on each read, so a verdict split between reads, such
    // as "O" and then "K2", is still found.
    m_handshakeBuffer += bytes;
    // Stateless makes an incomplete character at the end an error instead of holding it back,
    // which is what sends a split character into the waiting branch below. Storing the result as a
    // QString performs the conversion, so hasError() is meaningful afterwards.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(m_handshakeBuffer);
    if (decoder.hasError()) {
        if (m_handshakeBuffer.size() > kUnreadableReplyLimit) {
            handleConnectionFailure(QStringLiteral("Server sent an unreadable handshake response"));
        }
        return;
    }
    // This reply has no blank line to wait for, so the text is searched after each read. The
    // refusals are tested before "OK2" and therefore win if both appear.
    if (m_handshakePhase == HandshakePhase::waitingForShoutcastPasswordResponse) {
        setHandshakeMessage(text.trimmed());
        const QString lower = text.toLower();
        if (lower.contains(QStringLiteral("invalid password")) || lower.contains(QStringLiteral("authentication failed"))) {
            // Going idle first rules out the compatible login: a refused password fails the stream
            // instead of being tried another way.
            m_handshakePhase = HandshakePhase::idle;
            handleConnectionFailure(QStringLiteral("Shoutcast authentication failed"));
        } else if (text.contains(QStringLiteral("OK2"))) {
            sendShoutcastStreamHeaders();
        } else if (m_handshakeBuffer.size() > kLegacyReplyLimit) {
            // The phase is left as it is, so an overlong reply without a verdict leads to the
            // compatible login while the legacy one is in use.
            handleConnectionFailure(QStringLiteral("Unexpected Shoutcast handshake response"));
        }
        return;
    }
    // A blank line ends the reply's head, with either kind of line ending. This serves both the
    // Icecast and the compatible Shoutcast login, and runs again on each later read while a
    // refusal's text is still arriving.
    if (text.contains(QStringLiteral("\r\n\r\n")) || text.contains(QStringLiteral("\n\n"))) {
        setHandshakeMessage(text.trimmed());
        evaluateIcecastResponse(text);
    }
}

void BroadcastService::evaluateIcecastResponse(const QString& text, bool connectionEnded)
{
    const QString line = SourceLogin::statusLine(text);
    if (SourceLogin::isAcceptedStatusLine(line)) {
        handshakeSucceeded();
        return;
    }
    // The server's reason may follow its head: it is waited for (the login's time-out still runs).
    const SourceLogin::Refusal refusal = SourceLogin::refusal(text, connectionEnded);
    // The phase and the buffer stay untouched, so the next bytes or the close of the connection
    // bring the longer text back here.
    if (!refusal.complete) {
        return;
    }
    handleConnectionFailure(refusal.text.trimmed().isEmpty() ? QStringLiteral("Icecast rejected the source connection")
                                                             : refusal.text);
}

// The connection closed: a refusal whose head came already is reported with what came.
void BroadcastService::handleConnectionClosed()
{
    if (m_handshakePhase == HandshakePhase::waitingForIcecastResponse && m_activeConfig) {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(m_handshakeBuffer);
        if (!decoder.hasError() && (text.contains(QStringLiteral("\r\n\r\n")) || text.contains(QStringLiteral("\n\n")))) {
            evaluateIcecastResponse(text, true);
            return;
        }
    }
    // Reached in the other phases, or when no readable head has come. A close while the Shoutcast
    // password is awaited still goes on to the compatible login, because the failure path sees
    // that phase and a message that names no refused password.
    handleConnectionFailure(closedMessage(m_handshakePhase));
}

void BroadcastService::sendShoutcastStreamHeaders()
{
    if (!m_connection || !m_activeConfig) {
        return;
    }
    // The password's answer has come, so its time-out ends. With the phase idle, further bytes
    // from the server are ignored and a failure from here on no longer leads to the compatible
    // login. The stream goes live only when the headers have been sent without an error.
    cancelTimeout();
    m_handshakePhase = HandshakePhase::idle;
    m_handshakeBuffer.clear();
    QPointer<BroadcastService> self(this);
    std::weak_ptr<SourceConnection> weak = m_connection;
    m_connection->send(SourceLogin::shoutcastStreamHeaders(*m_activeConfig, m_activeCodec),
        [self, weak](const std::optional<QString>& error) {
            runOnMainThread([self, weak, error] {
                if (!self || !self->isCurrent(weak.lock())) {
                    return;
                }
                if (error) {
                    self->handleConnectionFailure(*error);
                } else {
                    self->handshakeSucceeded();
                }
            });
        });
}

void BroadcastService::handshakeSucceeded()
{
    if (!m_activeConfig || !m_connection) {
        return;
    }
    cancelTimeout();
    m_handshakePhase = HandshakePhase::idle;
    m_handshakeBuffer.clear();
    // The stream starts from the mix of this moment: nothing tapped before it goes out.
    m_fanOut->setStreamStart(tapFrameNow());
    m_encoder->attachConnection(m_connection, m_activeCodec);
    // The service's loss counters run since it was made, so their values now are kept as a
    // baseline. A total of 5,000 frames now and 5,441 later means this stream lacks 441 frames, or
    // 0.01 s.
    m_streamDroppedAtLive = streamDroppedFrames();
    m_streamLostFrames = 0;
    m_streamHolesAtLive = mixHoleFrames();
    m_streamHoleFrames = 0;
    // Both flags change before either signal goes out, so a slot never sees the service as neither
    // connecting nor live in between.
    m_isConnecting = false;
    m_isStreaming = true;
    m_lastConnectedAt = Clock::shared().now();
    emit isConnectingChanged();
    emit isStreamingChanged();
    updateCaptureRouting();
    setStatusText(QStringLiteral("Live to ") + m_activeConfig->host + SourceLogin::normalizedMount(m_activeConfig->mount));
    setLastErrorMessage(std::nullopt);
    setHandshakeMessage(std::nullopt);
    emit streamStatusChanged();
    watchSending();
    // An item that began before the stream went live gets its title sent now. This must follow
    // m_isStreaming becoming true, or sendNowPlayingMetadata() would return at once.
    if (m_engine) {
        if (const std::optional<PlayoutItem> item = m_engine->currentItem();
            item && item->status == PlayoutItem::PlayoutStatus::playing) {
            sendNowPlayingMetadata(*item);
        }
    }
}

// --- Failure -----------------------------------------------------------------------------------

void BroadcastService::handleConnectionFailure(const QString& rawMessage)
{
    // m_activeConfig itself stays set after a failure, which lets reconnectStream() start the same
    // profile again.
    const std::optional<BroadcastStreamConfig> config = m_activeConfig;
    const bool reconnect = config && config->autoReconnect;
    QString message = rawMessage.trimmed();
    if (message.isEmpty()) {
        message = QStringLiteral("Unknown connection error");
    }
    if (config) {
        // The text may come from the server, so it is cleaned before it is stored or shown.
        message = SourceLogin::withoutSecrets(message, *config);
    }
    const HandshakePhase phase = m_handshakePhase;
    // Decided before any state is dropped: during the fallback the service stays connecting,
    // records no disconnection, and schedules no reconnect.
    if (config && config->provider == BroadcastProvider::shoutcast && shouldTryShoutcastV2Compatible(message, phase)) {
        tryShoutcastV2Compatible(*config);
        return;
    }
    const bool wasStreaming = m_isStreaming;
    const bool wasConnecting = m_isConnecting;
    // The flags drop at once, but their signals wait until the encoder and the connection have
    // been let go, so slots find the failure fully carried out. Only a flag that was set is
    // announced.
    m_isStreaming = false;
    m_isConnecting = false;
    m_lastDisconnectedAt = Clock::shared().now();
    m_handshakePhase = HandshakePhase::idle;
    m_handshakeBuffer.clear();
    setLastErrorMessage(message);
    m_encoder->detachConnection();
    cancelConnection();
    m_metadata->dropWaiting();
    if (wasStreaming) {
        emit isStreamingChanged();
    }
    if (wasConnecting) {
        emit isConnectingChanged();
    }
    if (reconnect) {
        // Without this, an earlier pending start would lose its id to the new one and could no
        // longer be cancelled.
        cancelReconnect();
        m_reconnectTask = Clock::shared().after(kReconnectDelaySeconds, [this, profile = *config] {
            m_reconnectTask = kNoTimer;
            // Another stream may have been started during the 3 s; startStreaming() does not
            // cancel a pending reconnect, so this start gives way to it.
            if (!m_isStreaming && !m_isConnecting) {
                startStreaming(profile);
            }
            updateCaptureRouting();
        }, this);
    }
    // A pending reconnect keeps the mix fed, so the stream it rejoins starts with the program.
    updateCaptureRouting();
    emit streamStatusChanged();
    setStatusText(reconnect ? kReconnectingStatus : kDisconnectedStatus);
}

bool BroadcastService::shouldTryShoutcastV2Compatible(const QString& message, HandshakePhase phase) const
{
    // tryShoutcastV2Compatible() changes the strategy, so there is one fallback per start and a
    // failure of the compatible login is final for that attempt.
    if (m_shoutcastStrategy != ShoutcastHandshakeStrategy::legacyV1) {
        return false;
    }
    const QString lower = message.toLower();
    // The phase limits this to failures while the password's answer is awaited. A login time-out
    // there qualifies; a connecting time-out does not, since the phase is still idle.
    return !lower.contains(QStringLiteral("authentication failed")) && phase == HandshakePhase::waitingForShoutcastPasswordResponse
        && !lower.contains(QStringLiteral("invalid password"));
}

void BroadcastService::tryShoutcastV2Compatible(const BroadcastStreamConfig& config)
{
    // Set before the new connection opens, because beginSourceHandshake() reads it to choose the
    // login once the connection is ready. The old connection is cancelled by
    // openSourceConnection().
    m_shoutcastStrategy = ShoutcastHandshakeStrategy::v2Compatible;
    m_handshakePhase = HandshakePhase::idle;
    m_handshakeBuffer.clear();
    setLastErrorMessage(std::nullopt);
    setStatusText(kShoutcastFallbackStatus);
    openSourceConnection(config);
}

void BroadcastService::setHandshakeMessage(std::optional<QString> message)
{
    // Cleaned before the comparison, so the stored text and the new one are compared in the same
    // form and an unchanged reply notifies nobody.
    if (message && m_activeConfig) {
        message = SourceLogin::withoutSecrets(*message, *m_activeConfig);
    }
    if (m_lastHandshakeMessage != message) {
        m_lastHandshakeMessage = std::move(message);
        emit streamStatusChanged();
    }
}

void BroadcastService::setLastErrorMessage(std::optional<QString> message)
{
    if (m_lastErrorMessage != message) {
        m_lastErrorMessage = std::move(message);
        emit streamStatusChanged();
    }
}

} // namespace kestovane

namespace kestovane {

// --- Now-playing metadata ----------------------------------------------------------------------

void BroadcastService::sendNowPlayingMetadata(const PlayoutItem& item)
{
    // An item left out here sends nothing at all, so the title pushed before it is not cleared.
    if (!item.publishMetadata || item.isVoiceTrack || !m_isStreaming || !m_activeConfig) {
        return;
    }
    const QString text = StreamMetadataUpdater::nowPlayingText(item);
    // An item without usable text is skipped rather than sent as an empty title; emptying the
    // title is left to clearNowPlayingMetadata().
    if (!text.isEmpty()) {
        m_metadata->push(*m_activeConfig, text, text);
    }
}

void BroadcastService::clearNowPlayingMetadata()
{
    if (m_isStreaming && m_activeConfig) {
        m_metadata->push(*m_activeConfig, QString(), StreamMetadataUpdater::kClearValue);
    }
}

void BroadcastService::sendTestMetadata(const BroadcastStreamConfig& config, const QString& text)
{
    m_metadata->sendTest(config, text);
}

} // namespace kestovane
