#pragma once

#include "audio/AudioPreviewSeam.h"
#include "platform/views/LibraryTabState.h"
#include "playout/VoiceTrackItem.h"
#include "recording/VoiceTrackCategory.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QMimeData;

namespace kestovane {

class AudioSettings;
class MicrophoneService;
class PlayoutEngine;
class VoiceTrackManager;
class VoiceTrackRecorder;

// The Voice Tracks tab's state and what it decides, apart from its widgets: the category and the
// search that narrow the takes, the selection kept inside the visible takes, the keyboard and
// preview mode, adding takes to the log (never under the add rules), and the category edits of
// the sidebar.
//
// The visible takes are worked out once whenever the library, the category or the search changes,
// and held: the table reads them per row, and a search per row would be quadratic.
// Main thread only.
class VoiceTrackLibraryModel final : public LibraryTabState {
    Q_OBJECT
public:
    struct Services {
        VoiceTrackManager* manager = nullptr;
        VoiceTrackRecorder* recorder = nullptr;
        MicrophoneService* microphone = nullptr;
        AudioSettings* audioSettings = nullptr;
        PlayoutEngine* engine = nullptr;
        AudioPreviewSeam preview;
    };

    enum class SaveResult { saved, blankName, nameTaken };

    // The colours a new category draws from, at random.
    static const QStringList& newCategoryColors();
    static QString uncategorizedName() { return QStringLiteral("Uncategorized"); }

    // `selectedCategory` is where the sidebar's choice is kept (the library pane's field, so it
    // outlives the tab); the model keeps its own when none is given.
    explicit VoiceTrackLibraryModel(Services services, std::optional<QString>* selectedCategory = nullptr,
        QObject* parent = nullptr);

    VoiceTrackManager* manager() const;
    VoiceTrackRecorder* recorder() const;
    MicrophoneService* microphone() const;
    AudioSettings* audioSettings() const;
    PlayoutEngine* engine() const;
    const AudioPreviewSeam& preview() const { return m_preview; }

    // --- Window and keyboard ---
    // Takes the keyboard and tells the other panes so, naming the tab's window.
    void activateKeyboard() { takeKeyboard(); }
    // A click over the take table: the search field lets go and the tab takes the keyboard.
    void focusTable() { takeKeyboardFromSearch(); }

    // --- Category and search ---

    // --- Sidebar counts ---
    int uncategorizedCount() const;
    // Takes whose stored category name matches, ignoring letter case but not spaces around it.
    int categoryCount(const QString& name) const;
    // The colour of a category, purple when it has none that can be read.
    QColor categoryColor(const VoiceTrackCategory& category) const;
    // The colour of a take's category label.
    QColor trackColor(const VoiceTrackItem& track) const;
    QColor selectedCategoryColor() const;
    QString headerSymbol() const;
    QString headerTitle() const;

    // --- Visible takes ---
    const QList<VoiceTrackItem>& filteredTracks() const { return m_filteredTracks; }
    const QList<QUuid>& filteredTrackIDs() const { return m_filteredTrackIDs; }
    int filteredIndex(const QUuid& id) const { return m_filteredIndex.value(id, -1); }
    // The focused take, looked up in the whole library.
    std::optional<VoiceTrackItem> selectedTrack() const;
    // The selected takes the filter shows, in list order (the focused one when none is selected).
    QList<VoiceTrackItem> selectedTracks() const;
    // "<category label> / <trimmed length>".
    static QString trackSummary(const VoiceTrackItem& track);

    // --- Selection ---
    const std::optional<QUuid>& selectedID() const { return m_selectedID; }
    const QSet<QUuid>& selectedIDs() const { return m_selectedIDs; }
    const std::optional<QUuid>& selectionAnchorID() const { return m_selectionAnchorID; }
    const std::optional<QUuid>& hoveredID() const { return m_hoveredID; }
    void selectTrack(const QUuid& id, bool extendRange);
    void moveSelection(int step);
    void reconcileSelection();
    void clearSelection();
    void updateHoveredTrack(const QUuid& id, bool isHovering);

    // --- Preview ---
    bool isPreviewMode() const { return m_isPreviewMode; }
    void togglePreview();
    // Plays the whole stored take from its start, preview mode untouched.
    void previewTrack(const VoiceTrackItem& track);
    // The tab went away: the sound stops and preview mode ends.
    void viewDidDisappear();

    // --- Log ---
    void addSelectionToLog();
    // Appends each take at the end of the log, in the given order, without the add rules.
    void addTracksToLog(const QList<VoiceTrackItem>& tracks);
    // The trim editor stored the take: the log rows that play it follow its new window and title.
    void saveEditedTrack(const VoiceTrackItem& track);
    const std::optional<VoiceTrackItem>& editingTrack() const { return m_editingTrack; }
    void beginEditingTrack(const VoiceTrackItem& track);
    void endEditingTrack() { m_editingTrack.reset(); }

    // --- Recorder bar ---
    const QString& recordTitle() const { return m_recordTitle; }
    void setRecordTitle(const QString& title);
    bool isRecording() const;
    bool isFinalizing() const;
    // "Record" needs the input switched on, the microphone permitted and no take finalising; a
    // take being recorded can always be stopped, whatever the input does meanwhile.
    bool canToggleRecording() const;
    // Starts a take, or stops it under the typed title, which is emptied at once.
    void toggleRecording();

    // --- Row actions ---
    // What a row's menu acts on: the selection when the take is one of several selected, else
    // the take alone.
    QList<VoiceTrackItem> actionTargets(const VoiceTrackItem& track) const;
    // Files the takes under the category (none clears it), with one save.
    void assignCategory(const std::optional<QString>& name, const QList<VoiceTrackItem>& tracks);
    // Takes the log does not queue go at once; when the log still queues some, one question
    // covers them all and "Delete" removes their rows too.
    void deleteTracks(const QList<VoiceTrackItem>& tracks);
    // Selects the dragged take alone and gives the drag data of its log item.
    std::unique_ptr<QMimeData> makeDragMimeData(const VoiceTrackItem& track);

    // --- Categories ---
    const VoiceTrackCategory& editingCategory() const { return m_editingCategory; }
    void startNewCategory();
    void beginEditCategory(const VoiceTrackCategory& category);
    // Stores the edited record: updates the category of its id, else adds one. Nothing changes
    // when the name is blank or another category bears it. A renamed selected category stays
    // selected under its new name.
    SaveResult saveCategory(const VoiceTrackCategory& category);
    // Deletes the category (its takes become uncategorised); the sidebar leaves it when chosen.
    void deleteCategory(const QString& name);

signals:
    void filteredTracksChanged();
    void selectionChanged();
    void hoveredTrackChanged();
    void previewModeChanged();
    // The library's takes or categories changed: the sidebar's rows and counts follow.
    void libraryChanged();
    void categoryEditorRequested();
    void trackEditorRequested();
    void recordTitleChanged();
    // The recorder, the input switch or the microphone permission changed.
    void recorderStateChanged();

private:
    void refreshVisibleRows() override { refreshFilteredTracks(); }
    void followVisibleRows() override { reconcileSelection(); }
    void observeServices();
    void refreshFilteredTracks();
    void setSelection(std::optional<QUuid> current, QSet<QUuid> ids, std::optional<QUuid> anchor);
    void setPreviewMode(bool on);
    void takeSaved();
    void removeTracks(const QList<VoiceTrackItem>& tracks);
    std::optional<VoiceTrackItem> libraryTrack(const QUuid& id) const;
    static VoiceTrackCategory makeNewCategory();

    QPointer<VoiceTrackManager> m_manager;
    QPointer<VoiceTrackRecorder> m_recorder;
    QPointer<MicrophoneService> m_microphone;
    QPointer<AudioSettings> m_audioSettings;
    QPointer<PlayoutEngine> m_engine;
    AudioPreviewSeam m_preview;

    QList<VoiceTrackItem> m_filteredTracks;
    QList<QUuid> m_filteredTrackIDs;
    QHash<QUuid, int> m_filteredIndex;

    std::optional<QUuid> m_selectedID;
    QSet<QUuid> m_selectedIDs;
    std::optional<QUuid> m_selectionAnchorID;
    std::optional<QUuid> m_hoveredID;
    bool m_isPreviewMode = false;
    std::optional<VoiceTrackItem> m_editingTrack;
    QString m_recordTitle;
    VoiceTrackCategory m_editingCategory;
};

} // namespace kestovane
