/*
 * Models a two-channel ring of float frames that a producer fills through write and a consumer
 * drains through render. A write drops the oldest frames when they don't fit and then trims at
 * most one step; a render stays silent until the minimum fill, plays from there, and fades out
 * when the ring runs dry. The two meet in readPos, isPrimed and refillRampRemaining: a drop or an
 * underrun arms a 256-frame crossfade, which the next playing render runs from lastOutput. The
 * state is public so that a test can compare it after each operation; such reads bypass the lock
 * and belong on the thread that makes the calls.
 */
#pragma once

#include "streaming/BroadcastPCMQueue.h"

#include "platform/audio/PcmBuffer.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kestovane::test {

// The queue's arithmetic written the plain way: every field under one mutex, each operation whole
// while it holds it. The lock-free queue must give the same samples and the same state.
class BroadcastPCMQueueReference {
public:
    using Queue = BroadcastPCMQueue;
    static constexpr int capacity = Queue::kCapacity;

    explicit BroadcastPCMQueueReference(Queue::FillSettings settings)
        : settings(settings), channels(2, std::vector<float>(capacity, 0.0f))
    {
    }

    void write(const PcmBuffer& buffer)
    {
        const int length = buffer.frameLength();
        if (length == 0) {
            return;
        }
        std::lock_guard guard(lock);
        const int frames = std::min(length, capacity - 1);
        const int skip = length - frames;
        // One slot stays empty, so equal positions mean an empty ring and a full one holds
        // capacity - 1 frames.
        const int free = (readPos - writePos - 1 + capacity) % capacity;
        if (free < frames) {
            readPos = (readPos + frames - free) % capacity;
            refillRampRemaining = 256;
        }
        const float* const* source = buffer.floatChannelData();
        for (int c = 0; c < 2; ++c) {
            const int from = buffer.channelCount() > 1 ? c : 0;
            for (int k = 0; k < frames; ++k) {
                // A buffer without float samples still takes up its length; the zeros also
                // overwrite whatever older audio those slots held.
                channels[c][(writePos + k) % capacity] = source ? source[from][std::size_t(skip + k) * buffer.stride()] : 0.0f;
            }
        }
        writePos = (writePos + frames) % capacity;
        trimExcess();
    }

    int render(int frameCount, std::vector<Queue::OutputBuffer>& buffers)
    {
        if (frameCount == 0) {
            return 0;
        }
        std::lock_guard guard(lock);
        const int buffered = (writePos - readPos + capacity) % capacity;
        if (!isPrimed && buffered >= settings.minimumBufferedFrames) {
            isPrimed = true;
        }
        if (!isPrimed) {
            // Silence after the rest of an underrun's fade; an armed crossfade stays armed.
            for (std::size_t i = 0; i < buffers.size(); ++i) {
                if (!buffers[i].data) {
                    continue;
                }
                const int c = std::min<int>(int(i), 1);
                for (int k = 0; k < frameCount; ++k) {
                    const int faded = fadePlayed + k + 1;
                    // Goes on from where the underrun's render stopped: if that one faded 412
                    // frames, this one starts at 1 - 413/512.
                    at(buffers[i], k) = faded <= 512 ? fadeFrom[c] * std::max(0.0f, 1.0f - float(faded) / 512.0f) : 0.0f;
                }
                lastOutput[c] = at(buffers[i], frameCount - 1);
                buffers[i].byteSize = std::uint32_t(frameCount) * 4;
            }
            fadePlayed = std::min(512, fadePlayed + frameCount);
            if (fadePlayed >= 512) {
                lastOutput[0] = lastOutput[1] = 0.0f;
            }
            return 0;
        }
        const int n = std::min(buffered, frameCount);
        const int r0 = refillRampRemaining;
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            if (!buffers[i].data) {
                continue;
            }
            const int c = std::min<int>(int(i), 1);
            const float L = lastOutput[c];
            for (int k = 0; k < n; ++k) {
                const float s = channels[c][(readPos + k) % capacity];
                const int r = r0 - k;
                // With r at 256 the output is exactly the held sample, at 1 it is 255/256 of the
                // way to the new one, and from 0 on it is the ring's sample.
                at(buffers[i], k) = r >= 1 ? L + (1.0f - float(r) / 256.0f) * (s - L) : s;
            }
            if (buffered > 0) {
                // A render that took exactly what was buffered leaves the queue primed and empty;
                // n is then 0, there is no frame n - 1, and the fade starts from the earlier
                // output.
                lastOutput[c] = at(buffers[i], n - 1);
            }
            if (buffered < frameCount) {
                if (int(i) == c) {
                    // Kept apart because lastOutput moves on to the faded value below, while later
                    // renders still scale the fade from its starting level.
                    fadeFrom[c] = lastOutput[c];
                }
                for (int k = 0; k < frameCount - n; ++k) {
                    at(buffers[i], n + k) = lastOutput[c] * std::max(0.0f, 1.0f - float(k + 1) / 512.0f);
                }
                lastOutput[c] = at(buffers[i], frameCount - 1);
            }
            buffers[i].byteSize = std::uint32_t(frameCount) * 4;
        }
        readPos = (readPos + n) % capacity;
        fadePlayed = 512;
        if (buffered < frameCount) {
            isPrimed = false;
            refillRampRemaining = 256;
            fadePlayed = std::min(512, frameCount - n);
        } else if (refillRampRemaining >= 1) {
            refillRampRemaining = std::max(0, refillRampRemaining - n);
        }
        return 0;
    }

    Queue::FillSettings settings;
    std::mutex lock;
    std::vector<std::vector<float>> channels;
    int writePos = 0;
    int readPos = 0;
    bool isPrimed = false;
    float lastOutput[2] = {0.0f, 0.0f};
    int refillRampRemaining = 0;
    float fadeFrom[2] = {0.0f, 0.0f};
    int fadePlayed = 512;

private:
    static float& at(Queue::OutputBuffer& buffer, int frame) { return buffer.data[std::size_t(frame) * buffer.stride]; }

    void trimExcess()
    {
        const int buffered = (writePos - readPos + capacity) % capacity;
        if (buffered <= settings.maximumBufferedFrames) {
            return;
        }
        const int target = settings.targetBufferedFrames;
        const int step = target >= 16384 ? 2048 : (target >= 2048 ? target / 8 : 256);
        // A large excess goes over several writes, one step each, and never below the target.
        const int keep = std::max(buffered - step, target);
        const int drop = buffered - keep;
        if (drop < 1) {
            return;
        }
        readPos = (readPos + drop) % capacity;
        // A trim can prime the queue before any render has seen the minimum fill.
        isPrimed = keep >= settings.minimumBufferedFrames;
        refillRampRemaining = 256;
    }
};

} // namespace kestovane::test
