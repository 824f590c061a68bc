#include "playout/views/PlayoutLogSegueEditing.h"

#include "playout/PlayoutEngine.h"
#include "playout/RecordedVoiceTakeSegue.h"

#include <QPointer>

#include <algorithm>
#include <memory>
#include <cmath>

namespace kestovane {

namespace {

double raisedToZero(double seconds)
{
    return std::max(0.0, seconds);
}

} // namespace

PlayoutLogSegueEditing::PlayoutLogSegueEditing(PlayoutEngine& engine, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
{
}

SegueSettings PlayoutLogSegueEditing::settingsForEditor(const PlayoutItem& trackA, const PlayoutItem& trackB) const
{
    SegueSettings settings = trackA.segueToNext;
    settings.trackBGain = trackB.segueToNext.trackAGain;
    return settings;
}

void PlayoutLogSegueEditing::openSegueEditor(
    int trackBIndex, const std::optional<PlayoutItem>& attachedOverlay, const PlayoutItem& trackA)
{
    if (!openSegueEditorWindow || trackBIndex < 0 || trackBIndex >= m_engine.items().size()) {
        return;
    }
    const PlayoutItem trackB = m_engine.items().at(trackBIndex);
    // Shared by both callbacks: a take recorded in the editor becomes the overlay that Save places.
    const auto opening = std::make_shared<SegueOpening>(SegueOpening{trackA.id, trackB.id,
        attachedOverlay ? std::optional<QUuid>(attachedOverlay->id) : std::nullopt});
    SegueEditorRequest request;
    request.trackA = trackA;
    request.trackB = trackB;
    request.incomingOverlayPartner = attachedOverlay;
    if (attachedOverlay) {
        request.incomingOverlayOffsetSeconds = raisedToZero(attachedOverlay->segueToNext.overlayStartSeconds);
    }
    request.voiceTrackManager = voiceTrackManager;
    request.microphoneService = microphoneService;
    request.audioSettings = audioSettings;
    request.existingSettings = settingsForEditor(trackA, trackB);
    QPointer<PlayoutLogSegueEditing> self(this);
    request.onSave = [self, opening](const SegueSettings& settings, std::optional<double> offset) {
        if (self) {
            self->applySegueEdit(*opening, settings, offset);
        }
    };
    request.onVoiceTrackRecorded = [self, opening](const PlayoutItem& voiceTrack) {
        if (self) {
            if (const std::optional<QUuid> inserted = self->insertRecordedVoiceTrack(*opening, voiceTrack)) {
                opening->attachedOverlay = inserted;
                opening->attachedOverlayIsRecordedTake = true;
            }
        }
    };
    openSegueEditorWindow(std::move(request));
}

void PlayoutLogSegueEditing::applySegueEdit(
    const SegueOpening& opening, const SegueSettings& settings, std::optional<double> offset)
{
    const std::optional<int> a = m_engine.indexOfItem(opening.trackA);
    if (!a) {
        return;
    }
    const bool overlayMode = settings.mode == SegueSettings::Mode::overlay;
    if (overlayMode) {
        // Track B is found by id only: laid over whatever row took its old place, track A would
        // play over the wrong item.
        const std::optional<int> b = m_engine.indexOfItem(opening.trackB);
        if (!b) {
            return;
        }
        m_engine.segues().setOverlaySegue(settings, *a, *b);
    } else {
        m_engine.segues().setSegue(settings, *a);
    }
    if (!offset || !opening.attachedOverlay) {
        return;
    }
    const std::optional<int> o = m_engine.indexOfItem(*opening.attachedOverlay);
    if (!o) {
        return;
    }
    SegueSettings overlay = m_engine.items().at(*o).segueToNext;
    overlay.mode = SegueSettings::Mode::overlay;
    overlay.overlayStartSeconds = raisedToZero(*offset);
    // The gain of the item beneath, as the editor saved it in either mode.
    overlay.trackBGain = settings.trackBGain;
    // In a transition the ducking box is the attached overlay's. In overlay mode it is the
    // overlay pair's; a take recorded into it keeps the ducking it was recorded with.
    if (!overlayMode || !opening.attachedOverlayIsRecordedTake) {
        overlay.overlayDuckingEnabled = settings.overlayDuckingEnabled;
        overlay.overlayDuckingReduction = settings.overlayDuckingReduction;
        overlay.overlayDuckingFadeSeconds = settings.overlayDuckingFadeSeconds;
    }
    // The attached overlay lies on the item beneath: track B in a transition; in overlay mode
    // whichever of the two carries the other, beside the overlay that lies on it.
    const std::optional<int> b = m_engine.indexOfItem(opening.trackB);
    const bool trackBOnTop = overlayMode && b && m_engine.hasOverlaySegue(*b);
    const std::optional<int> carrierAt = m_engine.indexOfItem(trackBOnTop ? opening.trackA : opening.trackB);
    if (overlayMode && carrierAt) {
        m_engine.segues().layOverlayOver(overlay, *o, *carrierAt);
    } else {
        m_engine.segues().setSegue(overlay, *o);
    }
}

void PlayoutLogSegueEditing::openOverlayEditor(const QUuid& itemID)
{
    const std::optional<int> i = m_engine.indexOfItem(itemID);
    if (!openSegueEditorWindow || !i || !m_engine.hasOverlaySegue(*i)) {
        return;
    }
    // Its carrier, the first row after it that is no overlay; at the end of the log the row
    // before the overlays it stands among.
    const SegueGeometry geometry = m_engine.segueGeometry();
    const int partner = geometry.carrierAfter(*i).value_or(geometry.overlayRunStart(*i) - 1);
    if (partner < 0 || partner >= int(m_engine.items().size())) {
        return;
    }
    const PlayoutItem overlay = m_engine.items().at(*i);
    const PlayoutItem partnerItem = m_engine.items().at(partner);
    SegueEditorRequest request;
    request.trackA = overlay;
    request.trackB = partnerItem;
    request.voiceTrackManager = voiceTrackManager;
    request.microphoneService = microphoneService;
    request.audioSettings = audioSettings;
    request.existingSettings = settingsForEditor(overlay, partnerItem);
    QPointer<PlayoutLogSegueEditing> self(this);
    request.onSave = [self, overlayID = overlay.id, partnerID = partnerItem.id](
                         const SegueSettings& settings, std::optional<double>) {
        if (self) {
            self->applyOverlayEdit(overlayID, partnerID, settings);
        }
    };
    openSegueEditorWindow(std::move(request));
}

void PlayoutLogSegueEditing::applyOverlayEdit(const QUuid& overlayID, const QUuid& partnerID, const SegueSettings& settings)
{
    const std::optional<int> partner = m_engine.indexOfItem(partnerID);
    const std::optional<int> overlay = m_engine.indexOfItem(overlayID);
    if (!partner || !overlay) {
        return;
    }
    SegueSettings placed = settings;
    placed.mode = SegueSettings::Mode::overlay;
    placed.overlayStartSeconds = raisedToZero(settings.overlayStartSeconds);
    m_engine.segues().setOverlaySegue(placed, *overlay, *partner);
}

std::optional<QUuid> PlayoutLogSegueEditing::insertRecordedVoiceTrack(const SegueOpening& opening, PlayoutItem voiceTrack)
{
    const std::optional<int> a = m_engine.indexOfItem(opening.trackA);
    if (!a) {
        return std::nullopt;
    }
    const int position = std::min(*a + 1, int(m_engine.items().size()));
    voiceTrack.segueToNext = recordedVoiceTakeSegue(voiceTrack.segueToNext.trackAGain);
    voiceTrack.voiceTrackDuckingEnabled = true;
    m_engine.insertItem(voiceTrack, m_engine.insertionIndex(position));

    std::optional<int> n = m_engine.indexOfItem(voiceTrack.id);
    if (!n) {
        const QList<PlayoutItem>& items = m_engine.items();
        const auto sameFile = std::find_if(items.cbegin(), items.cend(),
            [&voiceTrack](const PlayoutItem& item) { return item.url == voiceTrack.url; });
        if (sameFile == items.cend()) {
            return std::nullopt;
        }
        n = int(sameFile - items.cbegin());
    }
    const QUuid inserted = m_engine.items().at(*n).id;
    // Laid over track B whatever their lengths (a take longer than a short track B included),
    // track B keeping its own gain.
    if (const std::optional<int> q = m_engine.indexOfItem(opening.trackB); q && *q != *n) {
        SegueSettings takeSegue = voiceTrack.segueToNext;
        takeSegue.trackBGain = m_engine.items().at(*q).segueToNext.trackAGain;
        m_engine.segues().layOverlayOver(takeSegue, *n, *q);
    }
    return inserted;
}

} // namespace kestovane
