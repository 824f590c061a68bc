#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

struct AVFormatContext;
struct AVPacket;

namespace kestovane {

class PcmBuffer;

// Writes a CAF file of 32-bit float PCM, 44,100 Hz stereo, with FFmpeg's caf muxer: the file
// writer of voice takes, clip renders and program recordings.
//
// The data chunk's size is written as "unknown" when the file is opened and patched when it is
// closed, so a file cut off by a crash still reads to its last whole frame, and so does a copy
// taken while the file is being written (flush() makes what was written so far visible).
//
// One thread at a time; it reads and writes the disk, so never the real-time audio thread.
class CafWriter {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;
    // The error text of every write that failed for want of room (a full disk or quota).
    static inline const QString kDiskFullText = QStringLiteral("The disk is full");

    CafWriter();
    // Closes the file when it is still open.
    ~CafWriter();
    CafWriter(const CafWriter&) = delete;
    CafWriter& operator=(const CafWriter&) = delete;

    // How the frames reach the file: gathered in a buffer of the writer's own (many small writes),
    // or handed to the system as they come, which saves a copy of every byte to a caller that
    // gathers large writes itself.
    enum class Writes { small, large };

    // Creates (or replaces) the file. False, with errorText(), when it cannot.
    bool open(const QString& path, Writes writes = Writes::small);
    // The buffer's frames: 44,100 Hz stereo 32-bit float, planar or interleaved (another rate or
    // layout is refused: the caller converts). False, with errorText(), when it cannot.
    bool write(const PcmBuffer& buffer);
    bool writeInterleaved(const float* interleaved, int frames);
    // Hands what was written to the system, so that a reader of the file sees it.
    void flush();
    // Finishes the file (the real data size) and closes it. False, with errorText(), when the
    // end could not be written; the file is closed either way.
    bool close();

    bool isOpen() const { return m_context != nullptr; }
    QString path() const { return m_path; }
    std::int64_t framesWritten() const { return m_framesWritten; }
    QString errorText() const { return m_errorText; }

private:
    bool fail(const QString& what, int code);
    // Whether there are frames to send to an open file (errorText() says so when it is not open).
    bool canSend(int frames);
    bool sendPacket(const float* interleaved, int frames);
    void release();

    AVFormatContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    QString m_path;
    std::int64_t m_framesWritten = 0;
    QString m_errorText;
    std::vector<float> m_interleaved; // a planar buffer's frames on their way to the file
};

} // namespace kestovane
