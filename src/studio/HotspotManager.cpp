/*
 * Plays short local clips from a wall of pads, each with its own voice on one shared audio graph.
 * Edits build a changed copy of the pad list and pass it to replaceSlots(), which stores it,
 * brings the voices in line and then signals. play() opens a playback record with a repeating
 * timer that moves the progress, applies the end fade and notices the clip's end. Finished clips,
 * completed fades and failures of a sounding voice all go through stop(), which drops the record
 * and primes the voice again if its pad still has a file.
 */
#include "studio/HotspotManager.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/DeviceAudioOutput.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/DiagnosticLine.h"
#include "playout/LocalFileUrl.h"
#include "playout/PlayoutDragPayload.h"
#include "playout/RegularFileExists.h"
#include "studio/HotspotPadVoice.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

double atLeastShortestFade(double seconds)
{
    // NaN needs its own test because it compares false with everything and would slip past the
    // lower bound. The result is used as a divisor, so it must stay above zero.
    return std::isnan(seconds) || seconds < HotspotManager::kShortestFade ? HotspotManager::kShortestFade : seconds;
}

Clock& clock()
{
    return Clock::shared();
}

} // namespace

HotspotManager::HotspotManager(QObject* parent) : HotspotManager(Options{}, parent) {}

HotspotManager::HotspotManager(Options options, QObject* parent)
    : QObject(parent), m_store(options.defaults), m_graph(std::make_unique<AudioGraph>())
{
    m_isEnabled = m_store.loadEnabled();
    m_padScale = m_store.loadPadScale();
    m_slots = m_store.loadSlots();
    if (m_slots.isEmpty()) {
        // An empty list, whether nothing was stored or nothing came back, is filled with default
        // pads and saved before the voices are made from it.
        m_slots = makeDefaultSlots(kDefaultSlotCount);
        saveSlots();
    }
    m_output = options.makeOutput ? options.makeOutput(*m_graph) : makeDeviceOutput(options);
    m_output->start();
    syncVoices();
}

HotspotManager::~HotspotManager()
{
    for (auto& [id, playback] : m_playbacks) {
        // The timers' callbacks use this object, so they are cancelled before anything they reach
        // is taken down.
        clock().cancel(playback.progressTimer);
        clock().cancel(playback.fadeTimer);
    }
    // Voices go before the output, while the graph that both were built on still exists.
    m_voices.clear();
    m_output.reset();
}

std::unique_ptr<AudioOutput> HotspotManager::makeDeviceOutput(const Options& options)
{
    DeviceAudioOutput::Options outputOptions = DeviceAudioOutput::Options::cue();
    outputOptions.serverAddress = options.serverAddress;
    outputOptions.reconnectSeconds = options.reconnectSeconds;
    outputOptions.streamName = QStringLiteral("Hotspots");
    return std::make_unique<DeviceAudioOutput>(*m_graph, QString(), outputOptions);
}

// ---- Preferences and the pad list ---------------------------------------------------------------

void HotspotManager::setIsEnabled(bool enabled)
{
    m_isEnabled = enabled;
    m_store.saveEnabled(enabled);
    if (!enabled) {
        // The hidden wall has no pad left to stop a sounding one: each fades out as its own
        // fade-out would.
        for (const HotspotSlot& slot : QList<HotspotSlot>(m_slots)) {
            if (m_playingSlotIDs.contains(slot.id)) {
                fadeOut(slot);
            }
        }
    }
    emit isEnabledChanged(enabled);
}

void HotspotManager::setPadScale(double scale)
{
    m_padScale = scale;
    m_store.savePadScale(scale);
    emit padScaleChanged(scale);
}

void HotspotManager::setPadSlots(const QList<HotspotSlot>& pads)
{
    replaceSlots(pads);
}

void HotspotManager::replaceSlots(QList<HotspotSlot> pads)
{
    // The list is replaced, saved and matched with voices before the signal, so a receiver that
    // reads the pads or plays one meets the finished state.
    m_slots = std::move(pads);
    saveSlots();
    syncVoices();
    emit padSlotsChanged();
}

qsizetype HotspotManager::indexOf(const QUuid& id) const
{
    const auto found = std::find_if(m_slots.cbegin(), m_slots.cend(), [&id](const HotspotSlot& slot) { return slot.id == id; });
    return found == m_slots.cend() ? -1 : found - m_slots.cbegin();
}

MediaPlayer* HotspotManager::playerOf(const QUuid& id) const
{
    const auto found = m_voices.find(id);
    return found == m_voices.end() ? nullptr : &found->second->player();
}

// Every pad on the wall with a local file keeps a voice waiting at its start point; a pad that
// lost its audio or left the wall loses its voice (stopped first, should it still sound). Stored
// pads beyond the wall's last place (a list stored longer than the wall holds) get none: a voice
// holds a player with its decoder, and hundreds of them would fill the memory and the processor.
void HotspotManager::syncVoices()
{
    const qsizetype onWall = shownSlotCount();
    for (auto it = m_voices.begin(); it != m_voices.end();) {
        const qsizetype index = indexOf(it->first);
        if (index >= 0 && index < onWall && m_slots.at(index).url && isLocalFileUrl(*m_slots.at(index).url)) {
            ++it;
            continue;
        }
        // stop() still needs the voice, so the erase follows it. It does not itself remove entries
        // from m_voices, which keeps the iterator usable.
        stop(it->first);
        it = m_voices.erase(it);
    }
    for (qsizetype index = 0; index < onWall; ++index) {
        const HotspotSlot& slot = m_slots.at(index);
        // A pad with a playback is passed over, as priming would disturb the clip being heard.
        // stop() later primes it from the list as it then stands, so the edit is picked up there.
        if (slot.url && isLocalFileUrl(*slot.url) && !m_playbacks.count(slot.id)) {
            voiceFor(slot).prime(slot);
        }
    }
}

HotspotPadVoice& HotspotManager::voiceFor(const HotspotSlot& slot)
{
    // The lookup inserts an empty pointer for a new id, and the reference lets the block below
    // fill that entry in place.
    std::unique_ptr<HotspotPadVoice>& voice = m_voices[slot.id];
    if (!voice) {
        voice = std::make_unique<HotspotPadVoice>(*m_graph);
        // The handlers hold a copy of the id, because the slot reference may be gone when they
        // run. The player's address goes along so that onPlayerFinished() can tell whether the
        // signal belongs to the pad's present voice.
        const QUuid id = slot.id;
        const MediaPlayer* player = &voice->player();
        connect(player, &MediaPlayer::didPlayToEndTime, this, [this, id, player] { onPlayerFinished(id, player); });
        connect(voice.get(), &HotspotPadVoice::failed, this, [this, id](const QString& error) { onVoiceFailed(id, error); });
    }
    return *voice;
}

// ---- Playback ---------------------------------------------------------------------------------

void HotspotManager::printPlaybackFailure(const QUrl& url, const QString& error) const
{
    printDiagnosticLine(QStringLiteral("Hotspots: Playback failed for ") + url.toString() + QStringLiteral(": ") + error);
}

void HotspotManager::play(const HotspotSlot& slot)
{
    if (!slot.url) {
        return;
    }
    const QUrl& url = *slot.url;
    if (!isLocalFileUrl(url)) {
        printPlaybackFailure(url, QStringLiteral("only local files can be played"));
        return;
    }
    if (!regularFileExists(url)) {
        printPlaybackFailure(url, QStringLiteral("the file does not exist or is not a regular file"));
        return;
    }
    HotspotPadVoice& voice = voiceFor(slot);
    // The voice may be new, or still be primed with another file, so it is primed here before a
    // clip is asked of it.
    if (voice.url() != url) {
        voice.prime(slot);
    }
    QString error;
    // There are two ways to get no sound: an error text is printed, while a missing clip without
    // an error ends the press quietly.
    const std::optional<HotspotPadVoice::Clip> clip = voice.clipFor(slot, &error);
    if (!error.isEmpty()) {
        printPlaybackFailure(url, error);
        return;
    }
    if (!clip) {
        return;
    }
    voice.play(*clip, slot.gain());
    m_graph->hearChangesNow();

    // Pressing a sounding pad again reuses its record. The old timers must be cancelled before the
    // record is overwritten, since their handles would be lost and a running fade-out would go on
    // to silence and stop the new play.
    Playback& playback = m_playbacks[slot.id];
    clock().cancel(playback.progressTimer);
    clock().cancel(playback.fadeTimer);
    // The volume is read back after the voice has started, and the end fade scales down from this
    // value. The slot is stored as a copy, so later edits to the list do not change the end fade
    // of this play.
    playback = Playback{slot, clip->start, clip->end, voice.player().volume()};
    const QUuid id = slot.id;
    playback.progressTimer = clock().every(kProgressInterval, [this, id] { updatePlaybackProgress(id); }, this);
    m_playingSlotIDs.insert(id);
    emit playingSlotIDsChanged();
    setProgress(id, 0.0);
}

void HotspotManager::stop(const QUuid& id)
{
    // The record is erased first and the id is used again afterwards, so callers must not pass a
    // reference into m_playbacks. A pad without a record still has its voice stopped and primed
    // again.
    if (const auto found = m_playbacks.find(id); found != m_playbacks.end()) {
        clock().cancel(found->second.fadeTimer);
        clock().cancel(found->second.progressTimer);
        m_playbacks.erase(found);
    }
    if (const auto voice = m_voices.find(id); voice != m_voices.end()) {
        voice->second->stop();
        m_graph->hearChangesNow();
        if (const qsizetype index = indexOf(id); index >= 0 && m_slots.at(index).url) {
            // Priming uses the slot from the current list, not the copy in the playback record, so
            // changes made while the pad sounded apply to its next play.
            voice->second->prime(m_slots.at(index));
        }
    }
    setProgress(id, 0.0);
    if (m_playingSlotIDs.remove(id)) {
        emit playingSlotIDsChanged();
    }
}

void HotspotManager::stopAll()
{
    // The loop runs over a copy because stop() emits signals, and a receiver may replace m_slots
    // meanwhile.
    const QList<HotspotSlot> pads = m_slots;
    for (const HotspotSlot& slot : pads) {
        stop(slot.id);
    }
    emit allStopped();
}

void HotspotManager::setProgress(const QUuid& id, double progress)
{
    const auto found = m_playbackProgress.constFind(id);
    // An unchanged value is not signalled again, but the first value for an id is, even when it is
    // 0.
    if (found != m_playbackProgress.cend() && *found == progress) {
        return;
    }
    m_playbackProgress.insert(id, progress);
    emit playbackProgressChanged();
}

void HotspotManager::updatePlaybackProgress(const QUuid& id)
{
    const auto found = m_playbacks.find(id);
    const MediaPlayer* player = playerOf(id);
    if (found == m_playbacks.end() || !player) {
        return;
    }
    const Playback& playback = found->second;
    const double time = player->currentTime();
    if (playback.end <= time) {
        // stop() erases the record that `playback` refers to, so nothing below may run after it.
        stop(id);
        return;
    }
    applyEndFade(id, playback, time);
    const double length = playback.end - playback.start;
    // A clip from 5 to 25 s gives 0.25 at 10 s. The lower bound on the length avoids dividing by
    // zero, and NaN is replaced by 0 because clamp would let it through.
    const double progress = (time - playback.start) / std::max(length, kShortestFade);
    setProgress(id, std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0));
}

void HotspotManager::applyEndFade(const QUuid& id, const Playback& playback, double time)
{
    if (!playback.slot.endFadeEnabled) {
        return;
    }
    const double remaining = std::max(playback.end - time, 0.0);
    // The fade is never longer than the clip, unless the clip is below the shortest fade. A 10 s
    // clip with a 4 s end fade has 1 s left at 9 s, and so plays at a quarter of its base volume.
    const double fadeLength = atLeastShortestFade(std::min(playback.end - playback.start, playback.slot.endFadeSeconds));
    if (remaining > fadeLength) {
        return;
    }
    // The player is used without a null check: the caller has already established that this id has
    // one.
    MediaPlayer& player = *playerOf(id);
    const float volume = playback.baseVolume * float(std::max(remaining / fadeLength, 0.0));
    // A fade-out on request runs beside the end fade: whichever is lower wins, so the level
    // never jumps back up between the two.
    if (playback.fadeTimer != kNoTimer && volume >= player.volume()) {
        return;
    }
    player.setVolume(volume);
}

void HotspotManager::fadeOut(const HotspotSlot& slot)
{
    const auto found = m_playbacks.find(slot.id);
    if (found == m_playbacks.end()) {
        stop(slot.id);
        return;
    }
    Playback& playback = found->second;
    clock().cancel(playback.fadeTimer);
    const double duration = atLeastShortestFade(slot.fadeOutSeconds);
    // The fade begins at the level now heard, not the pad's gain, so a request during the end fade
    // or an earlier fade-out does not jump up first.
    const double startGain = playerOf(slot.id)->volume();
    const double startTime = clock().monotonicSeconds();
    const QUuid id = slot.id;
    playback.fadeTimer = clock().every(
        kFadeStepInterval, [this, id, startGain, startTime, duration] { stepFadeOut(id, startGain, startTime, duration); },
        this);
}

void HotspotManager::stepFadeOut(const QUuid& id, double startGain, double startTime, double duration)
{
    MediaPlayer* player = playerOf(id);
    if (!m_playbacks.count(id) || !player) {
        return;
    }
    // The level follows elapsed time, not a count of steps, so a late tick still lands on the
    // right value. From 0.8 over 2 s, the volume after 0.5 s is 0.6.
    double fraction = (clock().monotonicSeconds() - startTime) / duration;
    if (fraction > 1.0 - 1e-9) {
        fraction = 1.0; // steps of 1/30 s add up to a hair below a whole fade
    }
    player->setVolume(float(startGain * (1.0 - fraction)));
    if (fraction >= 1.0) {
        stop(id);
    }
}

void HotspotManager::onPlayerFinished(const QUuid& id, const MediaPlayer* player)
{
    // A finish signal counts only while the pad has a playback, is still in the list and uses the
    // same player. Otherwise it could end a play it does not belong to.
    if (m_playbacks.count(id) && playerOf(id) == player && indexOf(id) >= 0) {
        stop(id);
    }
}

void HotspotManager::onVoiceFailed(const QUuid& id, const QString& error)
{
    const auto found = m_playbacks.find(id);
    if (found == m_playbacks.end()) {
        return; // reported when the pad is pressed
    }
    // The message is printed before stop(), which erases the record holding the URL. The URL is
    // set here because play() makes no record for a slot without one.
    printPlaybackFailure(*found->second.slot.url, error);
    stop(id);
}

// ---- Editing ------------------------------------------------------------------------------------

void HotspotManager::assign(const PlayoutDragPayload& payload, const QUuid& id)
{
    const qsizetype index = indexOf(id);
    if (index < 0 || !isLocalFileUrl(payload.url)) {
        return;
    }
    QList<HotspotSlot> pads = m_slots;
    HotspotSlot& slot = pads[index];
    // Default titles count from 1, so the pad at index 4 is compared with the title for 5. A title
    // that differs from it is kept, and only an untouched one takes the item's title.
    const bool hadDefaultTitle = slot.title == HotspotSlot::defaultTitle(int(index) + 1);
    slot.url = payload.url;
    slot.itemTitle = payload.title;
    slot.itemArtist = payload.artist;
    slot.itemType = payload.itemType;
    if (hadDefaultTitle) {
        slot.title = payload.title;
    }
    slot.trimStart = std::max(payload.silenceTrimStart.value_or(0.0), 0.0);
    const bool hasTail = payload.silenceTrimEnd && payload.silenceTrimDuration
        && *payload.silenceTrimEnd < *payload.silenceTrimDuration;
    // The payload gives the end as a position, while the slot stores the length cut from the tail:
    // an end at 194 s of 200 s becomes 6.
    slot.trimEnd = hasTail ? *payload.silenceTrimDuration - *payload.silenceTrimEnd : 0.0;
    replaceSlots(std::move(pads));
    stop(id); // after the change, so the pad's player waits at the new clip's start

}

void HotspotManager::updateSlot(const HotspotSlot& slot)
{
    const qsizetype index = indexOf(slot.id);
    if (index < 0) {
        return;
    }
    QList<HotspotSlot> pads = m_slots;
    pads[index] = slot;
    if (m_playbacks.count(slot.id)) {
        // A sounding pad takes the new gain at once, but the clip bounds recorded by play() stay
        // in force until it stops.
        playerOf(slot.id)->setVolume(slot.gain());
    }
    replaceSlots(std::move(pads));
}

void HotspotManager::clearSlot(const QUuid& id)
{
    const qsizetype index = indexOf(id);
    if (index < 0) {
        return;
    }
    stop(id);
    QList<HotspotSlot> pads = m_slots;
    HotspotSlot& slot = pads[index];
    // Only the audio and its trims are cleared; the pad keeps its id, title and fade settings.
    // With no URL left, syncVoices() then drops its voice.
    slot.url.reset();
    slot.itemTitle.reset();
    slot.itemArtist.reset();
    slot.itemType.reset();
    slot.trimStart = 0;
    slot.trimEnd = 0;
    replaceSlots(std::move(pads));
}

int HotspotManager::padsWithAudioBeyond(int count) const
{
    count = std::clamp(count, kMinimumSlotCount, kMaximumSlotCount);
    // The offset is held to the list's size so that it cannot pass the end: eight stored pads and
    // a clamped count of ten start at the end and give 0.
    return int(std::count_if(m_slots.cbegin() + std::min<qsizetype>(count, m_slots.size()), m_slots.cend(),
        [](const HotspotSlot& slot) { return slot.hasAudio(); }));
}

bool HotspotManager::setSlotCount(int count, PadsWithAudio padsWithAudio)
{
    count = std::clamp(count, kMinimumSlotCount, kMaximumSlotCount);
    const int current = int(m_slots.size());
    if (count == current) {
        return true;
    }
    if (padsWithAudio == PadsWithAudio::keep && padsWithAudioBeyond(count) > 0) {
        // Refusing changes nothing, so the caller can call again with another choice. Growing
        // never gets here, as no pad lies beyond the larger count.
        return false;
    }
    QList<HotspotSlot> pads = m_slots;
    if (count > current) {
        for (int position = current + 1; position <= count; ++position) {
            pads.append(HotspotSlot::makeDefault(position));
        }
    } else {
        for (int position = count + 1; position <= current; ++position) {
            // Pads to be removed are stopped while they are still in m_slots; replaceSlots() then
            // drops their voices. Going from 12 to 10 stops positions 11 and 12, at indexes 10 and
            // 11.
            stop(m_slots.at(position - 1).id);
        }
        pads.resize(count);
    }
    replaceSlots(std::move(pads));
    return true;
}

} // namespace kestovane
