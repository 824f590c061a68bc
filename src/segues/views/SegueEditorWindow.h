#pragma once

#include "platform/foundation/Clock.h"
#include "playout/SegueEditorRequest.h"
#include "segues/SeguePreviewEngine.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <optional>

class QPushButton;

class QScrollArea;

namespace kestovane {

class SegueEditorModel;
class SegueTimelineCanvas;
class Notification;
class SegueModeSection;
class SegueVoiceTake;
class SegueVoiceTakeControls;
class SegueSpacePreviewInterceptor;
class SegueTimelineStatusRow;
class SegueTrackHeaderRow;

// The segue editor window: one transition of the log shown as lanes on a zoomable timeline, with
// its own preview engine. A non-modal top-level dialog (close and maximise buttons, deleted when
// closed), so Return saves and Escape cancels. Closing it by any way stops the preview and frees
// the editor's state, its engine with its stream and players, and every timer; only "Save Segue"
// hands anything back, through the request's onSave.
//
// Bands from top to bottom: the track header row, the timeline canvas with its status row, the
// mode and its controls, and the footer ("Reset to Auto", the preview button, "Cancel", "Save
// Segue"). The bands between the header and the footer scroll when the window is shorter than
// they need, so its least height fits a laptop screen with a third item's lane and controls.
//
// Main thread only.
class SegueEditorWindow final : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize contentSize{940, 540};
    static constexpr QSize contentSizeWithPartner{940, 700};
    static constexpr QSize minimumContentSize{760, 470};
    static constexpr QSize minimumContentSizeWithPartner{760, 620};
    // The most the window's least height grows to with its bands: 1280 x 720 less a title bar.
    static constexpr int kLeastHeightCeiling = 660;

    explicit SegueEditorWindow(SegueEditorRequest request, SeguePreviewEngine::Options previewOptions = {},
        QWidget* parent = nullptr);
    ~SegueEditorWindow() override;

    // "Segue Editor — A → B", with " + " and the partner's title when there is one.
    static QString titleFor(const SegueEditorRequest& request);

    SegueEditorModel& model() const { return *m_model; }
    SeguePreviewEngine& previewEngine() const { return *m_engine; }
    SegueTimelineCanvas& canvas() const { return *m_canvas; }
    SegueTrackHeaderRow& headerRow() const { return *m_header; }
    SegueTimelineStatusRow& statusRow() const { return *m_statusRow; }
    SegueModeSection& modeSection() const { return *m_modeSection; }
    // The voice take of this editor; null once a take being finalised carried on after closing.
    SegueVoiceTake* voiceTake() const;
    // The footer's voice-take control; null unless recording is offered.
    SegueVoiceTakeControls* voiceTakeControls() const { return m_voiceTakeControls; }
    QPushButton& previewButton() const { return *m_previewButton; }
    QPushButton& saveButton() const { return *m_saveButton; }
    QPushButton& cancelButton() const { return *m_cancelButton; }

    // Moves the playhead to timeline second t (held to the timeline); a playing preview restarts
    // from there.
    void setPlayheadSeconds(double seconds);
    // Stops a playing preview and changes the zoom, keeping the playhead's offset from the end of
    // track A's visible tail.
    void setTimelineZoom(double zoom);
    // Restarts a playing preview with the current values, from `from` or from where it stands.
    // Does nothing while no preview plays.
    void restartPreview(std::optional<double> from = std::nullopt);
    // Starts the preview at the playhead, or stops the one playing. Does nothing while an
    // analysis the preview needs is missing.
    void togglePreview();
    // After an edit: a playing preview restarts with the new values `delaySeconds` from now, from
    // the position it had reached at this call. A new schedule replaces the pending one, so a burst
    // of edits restarts it once. Does nothing while no preview plays.
    void schedulePreviewRefresh(double delaySeconds);
    // The scheduled restart: from `from`, with the values of the moment; nothing while no preview
    // plays or an analysis it needs is missing.
    void refreshPreview(double from);
    bool hasPendingPreviewRefresh() const { return m_pendingRefresh != kNoTimer; }
    // The application's preview shortcut: toggles the preview when the notification names this
    // window, and does nothing otherwise.
    void handlePreviewShortcut(const Notification& notification);
    SegueSpacePreviewInterceptor& spaceInterceptor() const { return *m_spaceInterceptor; }

    void resetToAutomatic();
    void cancelEditing();
    void saveSegue();

    // The reject path of the dialog (Escape) cancels.
    void reject() override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct PreviewRequest {
        const PlayoutItem& itemA;
        const PlayoutItem& itemB;
        const std::optional<AudioAnalysis>& analysisA;
        const std::optional<AudioAnalysis>& analysisB;
        std::optional<PlayoutItem> overlayItem;
        std::optional<AudioAnalysis> overlayAnalysis;
    };

    PreviewRequest previewRequest() const;
    static bool canStart(const PreviewRequest& request);
    void startPreview(const PreviewRequest& request, double from);
    QWidget* makeTimelineBand();
    QWidget* makeFooter();
    void refreshFooter();
    void fitToContent();
    // Stops the preview and lets go of the editor's sound: the disappearance of the editor.
    void tearDown();
    void cancelPendingRefresh();

    // The engine outlives the model, which reads the playhead from it.
    std::unique_ptr<SeguePreviewEngine> m_engine;
    std::unique_ptr<SegueEditorModel> m_model;
    SegueTrackHeaderRow* m_header = nullptr;
    SegueTimelineCanvas* m_canvas = nullptr;
    QWidget* m_timelineBand = nullptr;
    QScrollArea* m_body = nullptr;
    int m_neededHeight = 0;
    SegueTimelineStatusRow* m_statusRow = nullptr;
    SegueModeSection* m_modeSection = nullptr;
    QPointer<SegueVoiceTake> m_voiceTake;
    SegueVoiceTakeControls* m_voiceTakeControls = nullptr;
    QPushButton* m_previewButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    SegueSpacePreviewInterceptor* m_spaceInterceptor = nullptr;
    TimerId m_pendingRefresh = kNoTimer;
};

// Opens an editor for the request in a window of its own, centred and in front, and returns at
// once; whatever the operator decides comes back through the request's callbacks.
SegueEditorWindow* openSegueEditorWindow(SegueEditorRequest request, SeguePreviewEngine::Options previewOptions = {});

} // namespace kestovane
