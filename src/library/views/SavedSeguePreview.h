#pragma once

#include "library/views/SavedSegueTimeline.h"
#include "platform/foundation/Clock.h"
#include "playout/SavedSegueRecord.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <optional>

namespace kestovane {

class AudioPreviewer;

// The Saved Segues tab's preview: builds a segue's timeline and plays it on the cue player, and
// keeps the scrubber's state (previewing, position, length, dragging) in step with the player.
//
// The player's change signals queue syncPreviewState, so it reads the player after the change
// has settled; while the tab is shown a tick every kTickInterval moves the position on. Slider
// moves replay the retained clips from the new position after kSeekDebounce of quiet, and at once
// when the drag ends; a seek never rebuilds the timeline. All timers run on the Clock.
// Main thread only.
class SavedSeguePreview final : public QObject {
    Q_OBJECT
public:
    static constexpr double kTickInterval = 0.05;
    static constexpr double kSeekDebounce = 0.08;
    static constexpr double kShortestDuration = 0.05;
    static constexpr double kEndGuard = 0.02;

    SavedSeguePreview(AudioPreviewer* previewer, SavedSegueTimeline::VoiceTrackLength voiceTrackLength,
        Clock& clock = Clock::shared(), QObject* parent = nullptr);
    ~SavedSeguePreview() override;

    bool isPreviewing() const { return m_isPreviewing; }
    double previewTime() const { return m_previewTime; }
    double previewDuration() const { return m_previewDuration; }
    bool isScrubbingPreview() const { return m_isScrubbing; }
    bool hasPendingSeek() const { return m_pendingSeek != kNoTimer; }
    // The slider's range: 0 to this; the slider is disabled at kShortestDuration or less.
    double sliderMaximum() const { return std::max(m_previewDuration, kShortestDuration); }
    bool isSliderEnabled() const { return m_previewDuration > kShortestDuration; }

    // Plays the record's timeline from `position`; a timeline too short to play changes nothing.
    void startPreview(const SavedSegueRecord& record, double position);
    // Stops a running preview of this tab, else plays `segue` from its start; none does nothing.
    void togglePreview(const std::optional<SavedSegueRecord>& segue);
    // Replays the retained clips from `position`, at once or after kSeekDebounce of quiet.
    void seekPreview(double position, bool immediate);
    // The slider moved to `seconds`: kept within the slider's range, shown, and sought after a pause.
    void moveSlider(double seconds);
    // Dragging began or ended; its end seeks at once.
    void setScrubbingPreview(bool scrubbing);

    void syncPreviewState();
    void tickPreview();
    void cancelPendingPreviewSeek();
    // The tick runs only while the tab is shown; hiding the tab drops a waiting seek.
    void setShown(bool shown);

signals:
    void stateChanged();

private:
    void setPreviewing(bool previewing);
    void setPreviewTime(double seconds);
    void replayRetained(double position);
    bool previewerPlays() const;

    QPointer<AudioPreviewer> m_previewer;
    SavedSegueTimeline::VoiceTrackLength m_voiceTrackLength;
    Clock& m_clock;
    TimerId m_tick = kNoTimer;
    TimerId m_pendingSeek = kNoTimer;
    bool m_isPreviewing = false;
    double m_previewTime = 0;
    double m_previewDuration = 0;
    bool m_isScrubbing = false;
};

} // namespace kestovane
