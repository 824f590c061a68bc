#pragma once

#include <QtGlobal>

#include <deque>

namespace kestovane {

// Tells from the byte counts of a live stream, sampled about once a second, whether its server
// still takes the stream. A server can stop taking it without closing the connection: it stops
// reading, or reads a trickle. Bytes written to the socket say nothing of that (the kernel takes
// them into its send buffer for as long as it has room), so what counts is what the server took:
// the bytes its side acknowledged. Once the server's receive window is full, that stops growing
// within seconds. The stream is stalled when
// - the encoder dropped packets because too many bytes already waited for the network;
// - over the last kWindowSeconds the server took well under what was produced (less than half,
//   and at least kMinimumShortfallBytes less); or
// - bytes waited and the server took none for kWindowSeconds (a near-silent stream, whose few
//   hundred bytes a second would take minutes to make a shortfall).
//
// Main thread; plain arithmetic on the samples it is given.
class StreamStallWatch {
public:
    static constexpr double kWindowSeconds = 10.0;
    static constexpr qint64 kMinimumShortfallBytes = 8192;

    struct Sample {
        double seconds = 0.0;
        // Bytes handed to the connection, bytes the server took (acknowledged), and bytes the
        // encoder dropped for want of room (all counted from any common start).
        qint64 handed = 0;
        qint64 taken = 0;
        qint64 refused = 0;
    };

    // Forgets everything before `first`.
    void start(const Sample& first);
    // Takes the next sample; true when the stream is stalled.
    bool isStalled(const Sample& now);

private:
    std::deque<Sample> m_samples;
    double m_lastTakenSeconds = 0.0;
};

} // namespace kestovane
