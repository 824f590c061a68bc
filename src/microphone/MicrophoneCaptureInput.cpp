/*
 * Wraps a sound server record stream as a microphone input, building it from fixed options and
 * passing its two signals on as the input's own.
 */
#include "microphone/MicrophoneCaptureInput.h"

namespace kestovane {

SoundServerCaptureInput::SoundServerCaptureInput(const QString& streamName, const QString& serverAddress, QObject* parent)
    : MicrophoneCaptureInput(parent)
    , m_stream(optionsFor(streamName, serverAddress))
{
    connect(&m_stream, &AudioCaptureStream::sourceChanged, this, &MicrophoneCaptureInput::sourceChanged);
    connect(&m_stream, &AudioCaptureStream::stopped, this, &MicrophoneCaptureInput::stopped);
}

AudioCaptureStream::Options SoundServerCaptureInput::optionsFor(const QString& streamName, const QString& serverAddress)
{
    AudioCaptureStream::Options options;
    // Has to match MicProcessorState::kSampleRate, because the voice chain's time constants and
    // filters assume that rate.
    options.sampleRate = 44100;
    options.channels = 2;
    options.blockSeconds = 0.02;
    options.adjustSourceLatency = false;
    options.serverAddress = serverAddress;
    options.streamName = streamName;
    options.holdAfterMove = true;
    return options;
}

} // namespace kestovane
