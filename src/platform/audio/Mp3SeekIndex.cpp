/*
 * Turns a seek target into a frame number and enters the byte position that the header walk finds
 * for it in FFmpeg's index. prepareSeek() first has agreesWithIndex() compare the whole index with
 * the walk, and only then lets addFrame() write to it. Nothing clears m_distrusted once it is set,
 * whereas a frame the walk cannot place just ends the current call.
 */
#include "platform/audio/Mp3SeekIndex.h"

namespace kestovane {

Mp3SeekIndex::Mp3SeekIndex(const QString& path, std::int64_t firstPacketPosition, std::int64_t firstPacketTimestamp)
    : m_walk(path, firstPacketPosition)
    , m_firstPacketTimestamp(firstPacketTimestamp)
{
    // Without a first timestamp there is no base from which to count frames.
    m_distrusted = firstPacketTimestamp == AV_NOPTS_VALUE;
}

void Mp3SeekIndex::prepareSeek(AVStream& stream, std::int64_t timestamp)
{
    if (m_distrusted || timestamp < m_firstPacketTimestamp || !m_walk.framePosition(0)) {
        return;
    }
    // The duration of one frame in the stream's time base, which must be a whole number for
    // FFmpeg to count the same timestamps.
    const std::int64_t units = std::int64_t(m_walk.samplesPerFrame()) * stream.time_base.den;
    const std::int64_t perSecond = std::int64_t(m_walk.sampleRate()) * stream.time_base.num;
    if (m_walk.sampleRate() != stream.codecpar->sample_rate || perSecond <= 0 || units % perSecond != 0) {
        m_distrusted = true;
        return;
    }
    // With 1152 samples per frame at 44100 Hz, a time base of 1/14112000 gives exactly 368640
    // units; 1/1000 would give 26.12 and was refused above.
    const std::int64_t frameDuration = units / perSecond;
    const std::int64_t frame = (timestamp - m_firstPacketTimestamp) / frameDuration;
    if (!m_walk.framePosition(frame) || !agreesWithIndex(stream, frameDuration)) {
        return;
    }
    addFrame(stream, frame, frameDuration);
    addFrame(stream, frame + 1, frameDuration);
}

bool Mp3SeekIndex::agreesWithIndex(AVStream& stream, std::int64_t frameDuration)
{
    const int entries = avformat_index_get_entries_count(&stream);
    for (int i = 0; i < entries; ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(&stream, i);
        const std::int64_t sinceFirst = entry->timestamp - m_firstPacketTimestamp;
        if (sinceFirst < 0 || sinceFirst % frameDuration != 0) {
            m_distrusted = true;
            return false;
        }
        const std::optional<std::int64_t> position = m_walk.framePosition(sinceFirst / frameDuration);
        // An entry the walk has no position for is passed over, not counted as a disagreement.
        if (position && *position != entry->pos) {
            m_distrusted = true;
            return false;
        }
    }
    return true;
}

void Mp3SeekIndex::addFrame(AVStream& stream, std::int64_t frame, std::int64_t frameDuration)
{
    if (const std::optional<std::int64_t> position = m_walk.framePosition(frame)) {
        // FFmpeg's ordinary index search passes over entries without the keyframe flag.
        av_add_index_entry(&stream, *position, m_firstPacketTimestamp + frame * frameDuration, 0, 0, AVINDEX_KEYFRAME);
    }
}

} // namespace kestovane
