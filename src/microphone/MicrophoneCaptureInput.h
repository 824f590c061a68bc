#pragma once

#include "platform/audio/AudioCaptureStream.h"

#include <QObject>
#include <QString>

namespace kestovane {

// Where one microphone's blocks come from: a record stream on the sound server in the
// application, a source the test drives in tests. The handler runs on the input's own real-time
// thread with the rules of AudioCaptureStream. Main thread API.
class MicrophoneCaptureInput : public QObject {
    Q_OBJECT
public:
    using BlockHandler = AudioCaptureStream::BlockHandler;

    using QObject::QObject;

    // Starts recording from the source with this unique id (empty: the server's default source).
    // False, with errorText(), when it cannot.
    virtual bool start(const QString& sourceId, BlockHandler handler) = 0;
    // No handler runs after it returns.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // The source recorded now.
    virtual QString sourceId() const = 0;
    virtual QString errorText() const = 0;
    // After a failed start: the source asked for no longer exists on the server.
    virtual bool sourceWasMissing() const { return false; }
    // After sourceChanged(), no block reaches the handler until the owner accepts the new source
    // (or stops the input).
    virtual void acceptSource() {}

signals:
    // The server moved the recording to another source (the one recorded went away); its blocks
    // wait for acceptSource().
    void sourceChanged(const QString& sourceId);
    // The recording ended on its own.
    void stopped(const QString& reason);
};

// A record stream on the sound server: 44,100 Hz stereo float, about 10 ms blocks. The server
// converts whatever the device gives, so a mono microphone arrives on both channels.
class SoundServerCaptureInput final : public MicrophoneCaptureInput {
    Q_OBJECT
public:
    SoundServerCaptureInput(const QString& streamName, const QString& serverAddress, QObject* parent = nullptr);

    bool start(const QString& sourceId, BlockHandler handler) override { return m_stream.start(sourceId, std::move(handler)); }
    void stop() override { m_stream.stop(); }
    bool isRunning() const override { return m_stream.isRunning(); }
    QString sourceId() const override { return m_stream.sourceId(); }
    QString errorText() const override { return m_stream.errorText(); }
    bool sourceWasMissing() const override { return m_stream.sourceWasMissing(); }
    void acceptSource() override { m_stream.acceptSource(); }

private:
    static AudioCaptureStream::Options optionsFor(const QString& streamName, const QString& serverAddress);

    AudioCaptureStream m_stream;
};

} // namespace kestovane
