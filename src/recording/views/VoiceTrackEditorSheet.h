#pragma once

#include "analysis/AudioAnalysis.h"
#include "audio/AudioPreviewSeam.h"
#include "platform/foundation/Clock.h"
#include "playout/VoiceTrackItem.h"
#include "recording/views/VoiceTrackWaveformArea.h"

#include <QDialog>
#include <QUrl>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace kestovane {

class SpaceKeyInterceptor;
class TimeReadoutPill;
class VoiceTrackManager;

// "Edit Voice Track": the window-modal sheet in which the operator renames one kept take and trims
// its start and end by ear. The waveform shows the whole take with the cut ends shaded; the orange
// and green handles move the trims (each stops where 0.1 s of clip would remain, and at 0); a click
// moves the playhead inside the clip; "Play" (or Space, unless a text field has the keyboard)
// previews exactly the kept part. "Save" (Return) stores the title, the trims and a longer decoded
// length through the manager and hands the stored value to onSave; "Cancel" (Escape) stores
// nothing. The audio file itself is never changed.
//
// Main thread only.
class VoiceTrackEditorSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 440;
    static constexpr int kWaveformPoints = 1400;
    static constexpr double kTickSeconds = 1.0 / 60.0;
    static constexpr double kMinimumClipSeconds = 0.1;

    using AnalysisHandler = std::function<void(std::optional<AudioAnalysis>)>;
    using AnalysisLoader = std::function<void(const QUrl& url, AnalysisHandler done)>;

    struct Services {
        AudioPreviewSeam previewer;
        // Empty: the shared analysis requests, 1400 points at utility priority.
        AnalysisLoader loadAnalysis;
    };

    VoiceTrackEditorSheet(VoiceTrackManager& manager, VoiceTrackItem track, Services services,
        std::function<void(const VoiceTrackItem&)> onSave, QWidget* parent = nullptr);
    ~VoiceTrackEditorSheet() override;

    // The state the read-outs show.
    double duration() const;
    double clipStartSeconds() const;
    double clipEndSeconds() const;
    double shownClipLength() const;
    double leftTrimSeconds() const { return m_leftTrim; }
    double rightTrimSeconds() const { return m_rightTrim; }
    double previewTime() const { return m_previewTime; }
    bool isPreviewPlaying() const { return m_isPreviewPlaying; }
    bool canPreview() const;
    const VoiceTrackItem& draft() const { return m_draft; }

    void togglePreview();
    void save();

    QLineEdit* titleField() const { return m_title; }
    VoiceTrackWaveformArea* waveformArea() const { return m_waveform; }
    QPushButton* previewButton() const { return m_previewButton; }
    QPushButton* resetButton() const { return m_resetButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QLabel* headerLengthLabel() const { return m_headerLength; }
    QLabel* timeLabel() const { return m_timeLabel; }
    TimeReadoutPill* startPill() const { return m_startPill; }
    TimeReadoutPill* endPill() const { return m_endPill; }
    TimeReadoutPill* lengthPill() const { return m_lengthPill; }
    SpaceKeyInterceptor* spaceInterceptor() const { return m_space; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    enum class DragMode { none, start, end };

    QWidget* makeHeader();
    QWidget* makeBody();
    QWidget* makeClipPanel(QWidget* parent);
    QUrl fileURL() const;
    void loadWaveform();
    void applyLoadedAnalysis(std::optional<AudioAnalysis> analysis);
    void normalizeTrims();
    void handleTrimDragChanged(VoiceTrackWaveformArea::Handle handle, double translationX, double width);
    void handleTrimDragEnded();
    void seekFromWaveformTap(QPointF location, double width);
    void startPreview();
    void stopPreview(bool resetToStart);
    void startPreviewTimer();
    void stopPreviewTimer();
    void handlePreviewTick();
    void handleSpaceKey();
    void resetTrim();
    void clearTitleFocus();
    void sync();

    VoiceTrackManager& m_manager;
    Services m_services;
    std::function<void(const VoiceTrackItem&)> m_onSave;
    Clock& m_clock;

    VoiceTrackItem m_draft;
    std::optional<AudioAnalysis> m_analysis;
    bool m_isLoadingAnalysis = false;
    bool m_hasAppeared = false;
    double m_leftTrim = 0;
    double m_rightTrim = 0;
    DragMode m_dragMode = DragMode::none;
    double m_initialDragTrim = 0;
    std::optional<TimerId> m_previewTimer;
    double m_previewTime = 0;
    bool m_isPreviewPlaying = false;

    SpaceKeyInterceptor* m_space = nullptr;
    QLineEdit* m_title = nullptr;
    QLabel* m_headerLength = nullptr;
    QProgressBar* m_loadingIndicator = nullptr;
    VoiceTrackWaveformArea* m_waveform = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_resetButton = nullptr;
    QLabel* m_timeLabel = nullptr;
    TimeReadoutPill* m_startPill = nullptr;
    TimeReadoutPill* m_endPill = nullptr;
    TimeReadoutPill* m_lengthPill = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace kestovane
