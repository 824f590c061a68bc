#pragma once

namespace kestovane {

class PcmBuffer;

// A consumer of the mixed program (the program recorder, the dead-air watch). Each mixed buffer,
// in the mix format, arrives on the streaming service's sink-delivery queue, never on the audio
// thread; the buffer is shared with other consumers and only valid during the call.
class ProgramOutputCaptureSink {
public:
    virtual ~ProgramOutputCaptureSink() = default;
    virtual void receiveProgramOutputBuffer(const PcmBuffer& buffer) = 0;
};

} // namespace kestovane
