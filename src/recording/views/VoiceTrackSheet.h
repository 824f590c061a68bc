#pragma once

#include "audio/AudioPreviewSeam.h"
#include "platform/foundation/Clock.h"
#include "playout/VoiceTrackItem.h"
#include "recording/views/VoiceTrackDateTexts.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QComboBox;
class QStackedWidget;

namespace kestovane {

class AudioSettings;
class MicrophoneService;
class PlayoutEngine;
class VoiceTrackManager;
class VoiceTrackRecorder;
class VoiceTrackListModel;

// "Voice Tracks": the window-modal sheet in which the presenter records a break, finds a kept
// take by title or date, trims and hears it, and places it into the playout log. Three columns:
// the shared recorder, the take list and the selected take. Closing the sheet never stops a take
// that is recording; it stops the preview it started.
//
// Main thread only.
class VoiceTrackSheet final : public QDialog {
    Q_OBJECT
public:
    enum class SortMode { newest, shortest, longest };
    static constexpr double kPreviewTickSeconds = 1.0 / 30.0;

    struct Services {
        PlayoutEngine* engine = nullptr;
        VoiceTrackManager* manager = nullptr;
        VoiceTrackRecorder* recorder = nullptr;
        MicrophoneService* microphone = nullptr;
        AudioSettings* audioSettings = nullptr;
        AudioPreviewSeam previewer;
    };

    explicit VoiceTrackSheet(Services services, QWidget* parent = nullptr);
    ~VoiceTrackSheet() override;

    // Seconds as "m:ss", the fraction dropped, minutes not limited to 59.
    static QString formatDuration(double seconds);
    static QString sortModeLabel(SortMode mode);

    // The takes the list shows: filtered by the search (title, else date text), then ordered.
    QList<VoiceTrackItem> visibleTracks() const;
    // The chosen take (also while the search hides it), else the first listed one.
    std::optional<VoiceTrackItem> selectedTrack() const;
    // The locale's medium date and short time of a take, shared by rows, search and summary.
    QString dateText(const VoiceTrackItem& track) const;
    QString recorderHint() const;
    bool canStartRecording() const;
    bool canUseLastTitle() const;
    QString badgeText() const;
    QColor badgeColor() const;

    void setSearchText(const QString& text);
    void setSortMode(SortMode mode);
    void selectTrack(const QUuid& id);
    std::optional<QUuid> previewingTrackID() const { return m_previewingTrackID; }
    std::optional<VoiceTrackItem> editingTrack() const { return m_editingTrack; }

    void togglePreview(const VoiceTrackItem& track);
    void stopPreview();
    void editTrack(const VoiceTrackItem& track);
    void insertNext(const VoiceTrackItem& track);
    void addToEnd(const VoiceTrackItem& track);
    // Deletes at once, unless the log still queues the take: then asks first.
    void deleteTrack(const VoiceTrackItem& track);
    void refreshLogAfterEdit(const VoiceTrackItem& track);
    void startRecordingPressed();
    void stopAndSavePressed();
    void useLastTitlePressed();

    QLineEdit* nameField() const { return m_nameField; }
    QLineEdit* searchField() const { return m_searchField; }
    QPushButton* recordButton() const { return m_recordButton; }
    QPushButton* lastTitleButton() const { return m_lastTitleButton; }
    QLabel* badgeLabel() const { return m_badge; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* liveDurationLabel() const { return m_liveDuration; }
    QLabel* countsLabel() const { return m_counts; }
    QLabel* emptyTitleLabel() const { return m_emptyTitle; }
    QLabel* panelTitleLabel() const { return m_panelTitle; }
    QLabel* panelLengthLabel() const { return m_panelLength; }
    QLabel* panelRawLabel() const { return m_panelRaw; }
    QLabel* panelTrimLabel() const { return m_panelTrim; }
    QPushButton* panelPreviewButton() const { return m_panelPreview; }
    QListView* listView() const { return m_list; }
    VoiceTrackListModel* listModel() const { return m_model; }
    QStackedWidget* panelStack() const { return m_panelStack; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeRecorderColumn();
    QWidget* makeListColumn();
    QWidget* makePanelColumn();
    // Smaller keys list first.
    double sortKey(const VoiceTrackItem& track) const;
    std::optional<VoiceTrackItem> selectedTrackIn(const QList<VoiceTrackItem>& visible) const;
    void startPreviewTimer(const QUrl& file, double end);
    void checkPreview(const QUrl& file, double end);
    void removeTrack(const VoiceTrackItem& track);
    void insertAt(const VoiceTrackItem& track, int index);
    void showListContextMenu(const QPoint& position);
    void refreshList();
    void syncRecorder();
    void syncPanel();
    QUrl storedFile(const VoiceTrackItem& track) const;

    Services m_services;
    Clock& m_clock;
    QString m_searchText;
    SortMode m_sortMode = SortMode::newest;
    std::optional<QUuid> m_selectedTrackID;
    std::optional<VoiceTrackItem> m_editingTrack;
    std::optional<QUuid> m_previewingTrackID;
    std::optional<TimerId> m_previewTimer;
    VoiceTrackDateTexts m_dateTexts;

    QLabel* m_subtitle = nullptr;
    QLineEdit* m_nameField = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_hint = nullptr;
    QWidget* m_liveRow = nullptr;
    QLabel* m_liveDuration = nullptr;
    QPushButton* m_recordButton = nullptr;
    QPushButton* m_lastTitleButton = nullptr;
    QWidget* m_latestCard = nullptr;
    QLabel* m_latestTitle = nullptr;
    QLabel* m_latestDetail = nullptr;
    QLineEdit* m_searchField = nullptr;
    QComboBox* m_sortMenu = nullptr;
    QLabel* m_counts = nullptr;
    QStackedWidget* m_listStack = nullptr;
    QLabel* m_emptySymbol = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyMessage = nullptr;
    QListView* m_list = nullptr;
    VoiceTrackListModel* m_model = nullptr;
    QStackedWidget* m_panelStack = nullptr;
    QLabel* m_panelTitle = nullptr;
    QLabel* m_panelLength = nullptr;
    QLabel* m_panelRaw = nullptr;
    QLabel* m_panelTrim = nullptr;
    QPushButton* m_panelPreview = nullptr;
};

} // namespace kestovane
