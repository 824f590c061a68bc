/*
 * Keeps the processing taps of both decks and the overlay player in step with the registered
 * capture sinks and the playback gains. Adding or removing a sink revisits the players that hold
 * an item, and applyProgramAudioTap then removes the tap or builds a new one. The box is held both
 * by the player and by a field of m_programOutput, and waitForProgramCaptureDeliveries waits on
 * both.
 */
#include "playout/PlayoutEngine.h"

#include "platform/audio/AudioGraph.h"
#include "platform/audio/MediaPlayer.h"
#include "playout/ProgramAudioTapBox.h"

#include <cmath>

// The program audio taps of the engine's three players and their consumers. A player's item
// carries a tap only while a consumer is registered or its playback gain is not 1 (within
// 0.0005); with neither, playback runs without any processing.

namespace kestovane {

namespace {

bool holdsUsableItem(const MediaPlayer* player)
{
    return player && player->hasItem() && player->status() != MediaPlayer::Status::failed;
}

} // namespace

void PlayoutEngine::addProgramCaptureSink(const std::shared_ptr<PlayoutProgramCaptureSink>& sink)
{
    // The sink must be registered before the taps are revisited, because applyProgramAudioTap
    // decides by the consumer count.
    m_programCaptureState.addSink(sink);
    installProgramAudioTaps();
}

void PlayoutEngine::removeProgramCaptureSink(const std::shared_ptr<PlayoutProgramCaptureSink>& sink)
{
    m_programCaptureState.removeSink(sink);
    // Once the last consumer is gone, players at unity gain lose their taps here; others keep one
    // for the gain.
    installProgramAudioTaps();
}

void PlayoutEngine::installProgramAudioTaps()
{
    if (m_deckA && m_deckA->hasItem()) {
        installProgramAudioTap(Deck::a, m_deckAPlaybackGain);
    }
    if (m_deckB && m_deckB->hasItem()) {
        installProgramAudioTap(Deck::b, m_deckBPlaybackGain);
    }
    if (m_overlayPlayer && m_overlayPlayer->hasItem()) {
        installOverlayProgramAudioTap(m_overlayPlaybackGain);
    }
}

void PlayoutEngine::installProgramAudioTap(Deck deck, float playbackGain)
{
    applyProgramAudioTap(deckPlayer(deck), deckLabel(deck), playbackGain,
        deck == Deck::b ? m_programOutput.deckBTapBox : m_programOutput.deckATapBox);
}

void PlayoutEngine::installOverlayProgramAudioTap(float playbackGain)
{
    applyProgramAudioTap(m_overlayPlayer.get(), QStringLiteral("Overlay"), playbackGain, m_programOutput.overlayTapBox);
}

void PlayoutEngine::applyProgramAudioTap(MediaPlayer* player, const QString& deckLabel, float playbackGain,
    std::shared_ptr<ProgramAudioTapBox>& field)
{
    if (!holdsUsableItem(player)) {
        return;
    }
    // A gain of 1.0004 counts as unity and needs no tap, while 1.001 gets one even without
    // consumers.
    if (m_programCaptureState.consumerCount() == 0 && std::fabs(playbackGain - 1.0f) <= 0.0005f) {
        player->setProcessingTap(nullptr);
        field.reset();
        return;
    }
    // Built afresh every time, also over an existing tap: the new one replaces it on the item.
    if (std::shared_ptr<ProgramAudioTapBox> box = makeProgramAudioTap(player, deckLabel, playbackGain)) {
        field = std::move(box);
    }
}

std::shared_ptr<ProgramAudioTapBox> PlayoutEngine::makeProgramAudioTap(MediaPlayer* player, const QString& deckLabel,
    float playbackGain)
{
    if (!holdsUsableItem(player)) {
        return nullptr;
    }
    // A graph that waits for decoded data runs offline, so its taps use offline pacing instead of
    // real time.
    const auto pacing = m_programOutput.graph->waitsForDecodedData() ? ProgramAudioTapBox::Pacing::offline
                                                                     : ProgramAudioTapBox::Pacing::realTime;
    auto box = std::make_shared<ProgramAudioTapBox>(deckLabel, m_programCaptureState, playbackGain, pacing);
    player->setProcessingTap(box);
    return box;
}

void PlayoutEngine::waitForProgramCaptureDeliveries()
{
    for (MediaPlayer* player : {m_deckA.get(), m_deckB.get(), m_overlayPlayer.get()}) {
        if (!player) {
            continue;
        }
        // The cast passes over an empty tap or one of another kind.
        if (auto box = std::dynamic_pointer_cast<ProgramAudioTapBox>(player->processingTap())) {
            box->waitUntilDelivered();
        }
    }
    // A field can still hold a box that its player no longer carries, so these are waited on as
    // well; a box found in both places is simply waited on twice.
    for (const auto* box : {&m_programOutput.deckATapBox, &m_programOutput.deckBTapBox, &m_programOutput.overlayTapBox}) {
        if (*box) {
            (*box)->waitUntilDelivered();
        }
    }
}

} // namespace kestovane
