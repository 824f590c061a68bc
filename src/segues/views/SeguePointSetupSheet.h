#pragma once

#include "analysis/AudioAnalysis.h"
#include "imaging/ImagingItem.h"
#include "library/Song.h"
#include "segues/views/SegueTailWindow.h"

#include <QDialog>
#include <QHash>
#include <QUuid>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kestovane {

class AudioPreviewer;
class ImagingManager;
class MusicLibraryManager;
class SegueTailPanel;
class SpaceKeyInterceptor;
class ElidedLabel;

// The manual segue point editor: the operator walks through the songs or the imaging items (each
// list sorted by title, optionally filtered by folder or category), sees the tail of the selected
// file, clicks where the next item should start, hears it from there and saves the point (seconds
// from the start of the file) into the item's library.
//
// The lists are rebuilt when a library or a filter changes and the count of saved points when a
// metadata cache changes, never per drag step. A held waveform belongs to the file it was loaded
// for: after the selection moves it stays on screen dimmed but no longer sets the duration, and
// Play, Save Point and the panel wait until the new file's analysis has arrived. A saved point
// lies within the item's duration. Main thread only.
class SeguePointSetupSheet final : public QDialog {
    Q_OBJECT
public:
    enum class Source { music, imaging };
    static QString rawValue(Source source);
    static std::optional<Source> sourceFromRawValue(const QString& text);

    SeguePointSetupSheet(MusicLibraryManager& library, ImagingManager& imaging, AudioPreviewer& previewer,
        QWidget* parent = nullptr);
    ~SeguePointSetupSheet() override;

    // --- Sources, filters and selection ---
    Source source() const { return m_source; }
    void setSource(Source source);
    void setMusicBucket(const std::optional<QString>& name);
    void setImagingCategory(const std::optional<QString>& name);
    void selectMusicID(const std::optional<QUuid>& id);
    void selectImagingID(const std::optional<QUuid>& id);

    const QList<Song>& filteredMusicSongs() const { return m_musicSongs; }
    const QList<ImagingItem>& filteredImagingItems() const { return m_imagingItems; }
    const QStringList& musicBucketNames() const { return m_bucketNames; }
    int currentListCount() const;
    int savedPointCount() const;
    std::optional<int> selectedIndex() const;
    QString selectedTitle() const;
    std::optional<QString> selectedSubtitle() const;
    std::optional<QUrl> selectedURL() const;
    std::optional<double> selectedDurationSeconds() const;
    std::optional<double> savedSeguePointSeconds() const;

    // --- The tail editor ---
    SegueTailWindow tailWindow() const;
    double livePlayheadTrackSeconds() const;
    const std::optional<AudioAnalysis>& tailAnalysis() const { return m_tailAnalysis; }
    bool isLoadingAnalysis() const { return m_loadingAnalysis; }
    double playheadSecondsFromEnd() const { return m_playheadSecondsFromEnd; }
    double tailZoom() const { return m_tailZoom; }
    const QString& recentlySavedText() const { return m_recentlySavedText; }
    bool autoAdvanceAfterSave() const { return m_autoAdvanceAfterSave; }
    void setAutoAdvanceAfterSave(bool on);

    void zoomIn();
    void zoomOut();
    void resetZoom();
    void applyScrollZoom(double delta);
    void dragTo(double x, double width);
    void endDragAt(double x, double width);
    void togglePreview();
    void savePoint(double seconds);
    void selectAdjacentItem(int offset);

    // --- Views (tests) ---
    SegueTailPanel* tailPanel() const { return m_panel; }
    QPushButton* playButton() const { return m_playButton; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* previousButton() const { return m_previousButton; }
    QPushButton* nextButton() const { return m_nextButton; }
    QToolButton* zoomResetButton() const { return m_zoomReset; }
    QLabel* pointLabel() const { return m_pointLabel; }
    QLabel* startsLabel() const { return m_startsLabel; }
    QLabel* savedPointLabel() const { return m_savedPointLabel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* countLabel() const { return m_countLabel; }
    ElidedLabel* titleLabel() const { return m_titleLabel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QVBoxLayout* layout);
    void buildControls(QVBoxLayout* layout);
    void buildTailEditor(QVBoxLayout* layout);

    void rebuildMusicList();
    void rebuildImagingList();
    void recountSavedPoints();
    void ensureSelection();
    void selectFirstItem();
    void loadTailAnalysis();
    void applyTailAnalysis(quint64 token, const QUrl& url, std::optional<AudioAnalysis> analysis);
    bool heldAnalysisIsCurrent() const;
    bool isPreviewingSelection() const;
    void selectAt(int index);
    void advanceAfterSave(const QUuid& savedID);
    bool storeSeguePoint(double seconds);

    void refreshFilterPicker();
    void refresh();

    MusicLibraryManager& m_library;
    ImagingManager& m_imaging;
    AudioPreviewer& m_previewer;

    Source m_source = Source::music;
    std::optional<QString> m_musicBucket;
    std::optional<QString> m_imagingCategory;
    std::optional<QUuid> m_musicID;
    std::optional<QUuid> m_imagingID;
    QString m_recentlySavedText = QStringLiteral("Ready");
    bool m_autoAdvanceAfterSave = true;
    std::optional<AudioAnalysis> m_tailAnalysis;
    QUrl m_tailAnalysisURL; // the file the held analysis was loaded for
    bool m_loadingAnalysis = false;
    double m_playheadSecondsFromEnd = 10.0;
    double m_tailZoom = 1.0;
    quint64 m_analysisToken = 0;
    std::optional<double> m_scrubPreviewSecondsFromEnd;
    bool m_shownOnce = false;

    QList<Song> m_musicSongs;
    QList<ImagingItem> m_imagingItems;
    QHash<QUuid, int> m_musicIndex;
    QHash<QUuid, int> m_imagingIndex;
    QStringList m_bucketNames;
    int m_musicSavedCount = 0;
    int m_imagingSavedCount = 0;

    QLabel* m_statusLabel = nullptr;
    QLabel* m_countLabel = nullptr;
    QComboBox* m_sourcePicker = nullptr;
    QCheckBox* m_autoAdvanceBox = nullptr;
    QLabel* m_pointLabel = nullptr;
    QComboBox* m_filterPicker = nullptr;
    QToolButton* m_jumpTo = nullptr;
    ElidedLabel* m_titleLabel = nullptr;
    QLabel* m_subtitleLabel = nullptr;
    QLabel* m_savedPointLabel = nullptr;
    QToolButton* m_zoomReset = nullptr;
    QLabel* m_playheadLabel = nullptr;
    QLabel* m_startsLabel = nullptr;
    SegueTailPanel* m_panel = nullptr;
    QPushButton* m_previousButton = nullptr;
    QPushButton* m_nextButton = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    SpaceKeyInterceptor* m_space = nullptr;
};

} // namespace kestovane
