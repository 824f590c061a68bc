#pragma once

namespace kestovane {

class PcmBuffer;

// Which studio microphone a captured block comes from.
enum class CaptureMicrophone { main, second };

// A consumer of the processed microphone audio (the streaming mix). Every processed block of an
// unmuted microphone is handed over on the capture worker, with the microphone it comes from:
// 32-bit float, two channels, one plane per channel, at the capture rate. The call is synchronous
// and the buffer is only valid during it: copy what you keep, and do not block.
class MicrophoneCaptureSink {
public:
    virtual ~MicrophoneCaptureSink() = default;
    virtual void receiveMicrophoneBuffer(const PcmBuffer& buffer, CaptureMicrophone microphone) = 0;
};

} // namespace kestovane
