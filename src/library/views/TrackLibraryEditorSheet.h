#pragma once

#include "analysis/AudioAnalysis.h"
#include "library/views/TrackLibraryEditorModel.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kestovane {

class ArtworkCell;
class EditorTimeField;
class MusicLibraryManager;
class SpaceKeyInterceptor;
class TimeReadoutPill;
class TrackTrimWaveformEditor;

// "Edit Track": the window-modal sheet in which the operator corrects one library song's tags and
// sets its default trims and intro point against its waveform, auditioning on the cue output.
// Save hands the edits, with the analysed length of the file, to the library and closes; Cancel
// (Escape) closes without saving; Return saves. Space toggles the audition unless a text field has
// the focus, and the sheet opens with no field focused. Closing stops the audition only when the
// previewer still plays this song.
//
// Main thread only.
class TrackLibraryEditorSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 760;
    static constexpr int kMinimumHeight = 560;
    static constexpr int kIdealWidth = 860;
    static constexpr int kIdealHeight = 650;
    static constexpr int kAnalysisSampleCount = 1600;
    static constexpr double kSecondFocusClearDelay = 0.08;

    using AnalysisHandler = std::function<void(std::optional<AudioAnalysis>)>;
    using AnalysisLoader = std::function<void(const QUrl& url, AnalysisHandler done)>;
    // The edits, the song as the sheet opened on it, and the analysed length of its file.
    using EditsHandler = std::function<void(const TrackLibraryEdits& edits, const Song& song,
        std::optional<double> analysedDuration)>;

    struct Services {
        TrackLibraryEditorModel::Previewer previewer;
        EditsHandler applyEdits;
        // Empty: the shared analysis requests, 1600 points at utility priority.
        AnalysisLoader loadAnalysis;
    };

    TrackLibraryEditorSheet(Song song, Services services, QWidget* parent = nullptr);

    TrackLibraryEditorModel& model() { return *m_model; }

    void save();
    // Takes the keyboard away from a text field, so Space auditions.
    void clearInitialFocus();

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* artistField() const { return m_artist; }
    QLineEdit* albumField() const { return m_album; }
    QLineEdit* genreField() const { return m_genre; }
    QLabel* introReadoutLabel() const { return m_introReadout; }
    QPushButton* previewButton() const { return m_previewButton; }
    TrackTrimWaveformEditor* waveformEditor() const { return m_waveformEditor; }
    QWidget* loadingPanel() const { return m_loadingPanel; }
    QWidget* failurePanel() const { return m_failurePanel; }
    TimeReadoutPill* startPill() const { return m_startPill; }
    TimeReadoutPill* playheadPill() const { return m_playheadPill; }
    TimeReadoutPill* endPill() const { return m_endPill; }
    QLabel* spaceHint() const { return m_spaceHint; }
    EditorTimeField* startField() const { return m_startField; }
    EditorTimeField* endTrimField() const { return m_endTrimField; }
    EditorTimeField* introField() const { return m_introField; }
    QCheckBox* introCheckBox() const { return m_introCheck; }
    QPushButton* fullLengthButton() const { return m_fullLength; }
    QPushButton* clearIntroButton() const { return m_clearIntro; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeMetadataGrid();
    QWidget* makeWaveformSection();
    QWidget* makeTrimAndIntroSection();
    QWidget* makeFooter();
    QLineEdit* addMetadataField(QGridLayout* grid, int row, int column, const QString& label, QString& value);
    void loadAnalysis();
    void sync();
    void elideFileName();

    Services m_services;
    TrackLibraryEditorModel* m_model = nullptr;
    SpaceKeyInterceptor* m_space = nullptr;
    bool m_hasAppeared = false;
    std::optional<bool> m_shownIntroEnabled;
    std::optional<bool> m_shownPlaying;

    ArtworkCell* m_artwork = nullptr;
    QLabel* m_fileName = nullptr;
    QLabel* m_introReadout = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_artist = nullptr;
    QLineEdit* m_album = nullptr;
    QLineEdit* m_genre = nullptr;
    QPushButton* m_previewButton = nullptr;
    QWidget* m_loadingPanel = nullptr;
    TrackTrimWaveformEditor* m_waveformEditor = nullptr;
    QWidget* m_failurePanel = nullptr;
    TimeReadoutPill* m_startPill = nullptr;
    TimeReadoutPill* m_playheadPill = nullptr;
    TimeReadoutPill* m_endPill = nullptr;
    QLabel* m_spaceHint = nullptr;
    EditorTimeField* m_startField = nullptr;
    EditorTimeField* m_endTrimField = nullptr;
    EditorTimeField* m_introField = nullptr;
    QCheckBox* m_introCheck = nullptr;
    QPushButton* m_fullLength = nullptr;
    QPushButton* m_clearIntro = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace kestovane
