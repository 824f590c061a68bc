#pragma once

#include "analysis/WaveformData.h"
#include "library/Song.h"
#include "library/TrackLibraryEdits.h"
#include "library/views/LibraryPaneModel.h"
#include "platform/foundation/Clock.h"

#include <QObject>
#include <QString>

#include <optional>

namespace kestovane {

// Which handle of the trim strip a drag moves.
enum class TrimHandle { start, end, intro };

// The track editor's state and what it decides, apart from its widgets: the texts, the two default
// trims (trimEnd is the seconds cut off the end of the file), the intro point, the playhead and
// the cue audition of the trimmed region.
//
// Every change of a trim or the intro point made through this class is followed by
// normalizeTrimAndIntro, so the values stay consistent whatever changed them. The audition's
// 60 Hz ticker and the delayed restart of a seek drag run on the Clock; a cancelled restart never
// fires. The previewer is shared with the whole application: this model stops it only while it
// plays this song.
//
// Main thread only.
class TrackLibraryEditorModel final : public QObject {
    Q_OBJECT
public:
    using Previewer = LibraryPaneModel::PreviewSeam;

    static constexpr double kMinimumPlayableSpan = 0.15;
    static constexpr double kIntroGap = 0.05;
    static constexpr double kEndGuard = 0.02;
    static constexpr double kFieldStep = 0.1;
    static constexpr double kLeastDuration = 0.1;
    static constexpr double kPlayheadChangeThreshold = 0.015;
    static constexpr double kRestartInterval = 0.08;
    static constexpr double kRestartDelay = 0.08;
    static constexpr double kTickInterval = 1.0 / 60.0;

    struct Range {
        double lower = 0;
        double upper = 0;
    };

    TrackLibraryEditorModel(Song song, Previewer previewer, QObject* parent = nullptr);
    ~TrackLibraryEditorModel() override;

    const Song& song() const { return m_song; }

    // --- Texts, as typed ---
    QString title;
    QString artist;
    QString albumName;
    QString genre;
    // Save needs a title that is not only white space.
    bool canSave() const;

    // --- Analysis ---
    bool isLoadingAnalysis() const { return m_isLoadingAnalysis; }
    void beginLoadingAnalysis();
    // The analysis arrived (or none could be made): the trims are normalised against its length.
    void finishLoadingAnalysis(std::optional<WaveformData> waveform);
    const std::optional<WaveformData>& waveform() const { return m_waveform; }

    // --- Trims, intro point and playhead ---
    double trimStart() const { return m_trimStart; }
    double trimEnd() const { return m_trimEnd; }
    double introPoint() const { return m_introPoint; }
    bool introEnabled() const { return m_introEnabled; }
    double playheadTime() const { return m_playheadTime; }
    void setTrimStart(double seconds);
    void setTrimEnd(double seconds);
    void setIntroPoint(double seconds);
    void setIntroEnabled(bool enabled);
    // A seek drag moves the playhead before the seek itself.
    void setPlayheadTime(double seconds);

    // The analysed length, else the song's, never below 0.1 s.
    double effectiveDuration() const;
    // The end of the trimmed region in file time.
    double effectiveEnd() const;
    // The intro's length after the start trim, or "--:--".
    QString introReadout() const;
    // The ranges of the "Start", "End trim" and "Vocal starts" fields.
    Range trimStartRange() const;
    Range trimEndRange() const;
    Range introPointRange() const;

    void normalizeTrimAndIntro();
    void resetToFullLength();
    void clearIntro();
    // `time` is the time under the pointer, not yet clamped.
    void dragTrimHandle(TrimHandle handle, double time);

    // --- Audition ---
    bool isPreviewPlaying() const { return m_isPreviewPlaying; }
    bool hasPendingRestart() const { return m_pendingRestart != kNoTimer; }
    void seekPreview(double time, bool isFinal);
    void togglePreview();
    // Without a time, from the playhead.
    void startPreview(std::optional<double> from = std::nullopt);
    void stopPreview(bool resetPlayhead);
    void previewTick();
    // The sheet went away: the waiting restart and the ticker end, and this song's audition stops.
    void sheetDidDisappear();

    // --- Save ---
    // Normalises, then gives what Save hands to the library.
    TrackLibraryEdits makeEdits();
    // The analysed length of the file, for a song whose duration was never stored.
    std::optional<double> analysedDuration() const;

signals:
    void changed();

private:
    // Runs `change`, then normalises when a trim or the intro point moved, then tells the views.
    template <typename Change>
    void editTrims(Change change);
    bool playsThisSong() const;
    void cancelPendingRestart();
    void cancelPreviewTimer();

    const Song m_song;
    Previewer m_previewer;
    Clock& m_clock;

    double m_trimStart = 0;
    double m_trimEnd = 0;
    double m_introPoint = 0;
    bool m_introEnabled = false;
    double m_playheadTime = 0;
    std::optional<WaveformData> m_waveform;
    bool m_isLoadingAnalysis = false;

    bool m_isPreviewPlaying = false;
    TimerId m_previewTimer = kNoTimer;
    TimerId m_pendingRestart = kNoTimer;
    // Clock::monotonicSeconds() of the last restart by a seek; the distant past at first.
    double m_lastInteractivePreviewStart = -1e300;
};

} // namespace kestovane
