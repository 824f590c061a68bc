#pragma once

#include "settings/LibrariesPageModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestovane {

class SettingsWindowModel;
class UserDefaults;

// The Libraries page: the Music and Imaging Library cards with their folder lists, progress
// blocks and action rows. The managers' flags arrive through two readers; `scheduleRefresh`
// (connect the managers' signals to it) repaints at most once per event-loop turn.
//
// Main thread.
class LibrariesPage final : public QWidget {
    Q_OBJECT
public:
    using ActivityReader = std::function<LibraryActivity()>;

    LibrariesPage(SettingsWindowModel& window, LibrariesPageModel& model, UserDefaults& defaults,
        ActivityReader music, ActivityReader imaging, QWidget* parent = nullptr);

    void refresh();
    void scheduleRefresh();
    // The name of the last saved recording, shown as "Last saved: <name>" when there is one.
    // The maintenance counts behind the silence-scan row; without a reader the row shows none scanned.
    void setMaintenanceCountsReader(std::function<LibraryMaintenanceCounts()> reader) { m_counts = std::move(reader); }
    void setLastSavedRecordingReader(std::function<std::optional<QString>()> reader) { m_lastSavedRecording = std::move(reader); }

private:
    struct Card {
        QVBoxLayout* folders = nullptr;
        QVBoxLayout* progress = nullptr;
        QLabel* caption = nullptr;
        QPushButton* scanForNew = nullptr;
        QPushButton* rescan = nullptr;
        QPushButton* reimportAll = nullptr;
        QPushButton* clearAll = nullptr;
    };

    QWidget* makeMusicCard();
    QWidget* makeImagingCard();
    QWidget* makeNowPlayingCard();
    QWidget* makeSilenceScanRow();
    QWidget* makeSeguePointsCard();
    void fillSilenceScanRow(const LibraryActivity& music);
    QCheckBox* boundCheckBox(const QString& title, const QString& key);
    QWidget* makeDestinationCard(const QString& symbol, const QString& title, QVBoxLayout*& rows);
    void fillNowPlaying();
    void fillRecording();
    QWidget* pathRowWithClear(const QString& label, const QString& path, std::function<void()> choose,
        bool showClear, const QString& clearTitle, std::function<void()> clear);
    QWidget* makeCard(const QString& symbol, const QString& title, QVBoxLayout*& content);
    void addFolderSection(QVBoxLayout* content, Card& card, const QString& addTitle, std::function<void(const QUrl&)> add);
    QWidget* makeActionRow(Card& card, const QList<std::pair<QString, std::function<void()>>>& buttons);
    void chooseFolder(const QString& title, std::function<void(const QUrl&)> add);
    static void fillFolders(Card& card, const QList<QUrl>& folders, const QString& emptyText,
        const std::function<void(const QUrl&)>& remove);
    static void fillProgress(Card& card, const LibraryActivity& activity, const LibraryActionStates& states);
    static void applyStates(Card& card, const LibraryActionStates& states);

    SettingsWindowModel& m_window;
    LibrariesPageModel& m_model;
    UserDefaults& m_defaults;
    ActivityReader m_music;
    ActivityReader m_imaging;
    Card m_musicCard;
    Card m_imagingCard;
    QVBoxLayout* m_nowPlayingRows = nullptr;
    QVBoxLayout* m_recordingRows = nullptr;
    std::function<std::optional<QString>()> m_lastSavedRecording;
    std::function<LibraryMaintenanceCounts()> m_counts;
    QLabel* m_silenceSymbol = nullptr;
    QLabel* m_silenceTitle = nullptr;
    QLabel* m_silenceCount = nullptr;
    QPushButton* m_scanNow = nullptr;
    bool m_refreshQueued = false;
};

} // namespace kestovane
