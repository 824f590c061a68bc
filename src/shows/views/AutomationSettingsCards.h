#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace kestovane {

class AutomationController;
class ImagingManager;
class MusicLibraryManager;
struct PlayoutAutomationSettings;

// The automation editor's card column: how automation fills the log (Run), the separation rules
// (Rules), the playlist sources (Spotify) and the library figures (Library). Every control writes
// straight into the controller's settings, which saves them; there is no apply step. The cards
// follow the settings, the libraries and the log summary the sheet hands them.
//
// Main thread only.
class AutomationSettingsCards final : public QWidget {
    Q_OBJECT
public:
    AutomationSettingsCards(AutomationController& automation, MusicLibraryManager& library, ImagingManager& imaging,
        QWidget* parent = nullptr);

    // A card: the bold secondary caption title above `content`, on the rounded control surface.
    static QWidget* automationCard(const QString& title, QWidget* content);

    // The place between Run and Rules where the sheet puts its Preview card (none removes it).
    void setPreviewCard(QWidget* card);
    // The end of the Run card, where the sheet puts its progress block and build buttons.
    QVBoxLayout* runCardTail() const { return m_runTail; }

    void setLogFigures(int queuedCount, const QString& activeLogDuration);
    // One preset's check box written on or off; either write drops the loaded tracks.
    void writePresetSelection(const QString& rawValue, bool on);

    // Loads the playlist tracks into the controller (force: even when tracks are held) and shows
    // the outcome; `done` runs when the load has nothing to do or has ended.
    void loadSpotifyTracks(bool force, std::function<void()> done = {});
    bool isLoadingSpotify() const { return m_loading; }

    const QString& spotifyStatus() const { return m_spotifyStatus; }
    void setSpotifyStatus(const QString& status);

    QPushButton* replaceButton() const { return m_replace; }
    QPushButton* appendButton() const { return m_append; }
    QSpinBox* targetStepper() const { return m_target; }
    QCheckBox* autoStartToggle() const { return m_autoStart; }
    QSpinBox* artistStepper() const { return m_artist; }
    QSpinBox* titleStepper() const { return m_title; }
    QSpinBox* artistCapStepper() const { return m_artistCap; }
    QCheckBox* preferRestedToggle() const { return m_preferRested; }
    QCheckBox* usePlaylistToggle() const { return m_usePlaylist; }
    QList<QCheckBox*> presetBoxes() const { return m_presets; }
    QLineEdit* customLinksField() const { return m_customLinks; }
    QPushButton* refreshButton() const { return m_refresh; }
    QLabel* spotifyStatusLabel() const { return m_statusLabel; }
    QLabel* musicFigure() const { return m_music; }
    QLabel* imagingFigure() const { return m_imagingCount; }
    QLabel* queuedFigure() const { return m_queued; }
    QLabel* activeLogFigure() const { return m_activeLog; }

private:
    QWidget* makeRunCard();
    QWidget* makeRulesCard();
    QWidget* makeSpotifyCard();
    QWidget* makeLibraryCard();
    QSpinBox* makeStepper(int minimum, int maximum, int step, const QString& prefix, const QString& suffix,
        std::function<void(PlayoutAutomationSettings&, int)> write);
    QLabel* addFigureRow(QVBoxLayout* column, const QString& label);
    void write(const std::function<void(PlayoutAutomationSettings&)>& change);
    void followSettings();
    void refreshLibraryFigures();

    AutomationController& m_automation;
    MusicLibraryManager& m_library;
    ImagingManager& m_imaging;
    QString m_spotifyStatus = QStringLiteral("Not loaded");
    bool m_loading = false;
    void setLoading(bool loading);

    QVBoxLayout* m_column = nullptr;
    QWidget* m_previewCard = nullptr;
    QVBoxLayout* m_runTail = nullptr;
    QPushButton* m_replace = nullptr;
    QPushButton* m_append = nullptr;
    QSpinBox* m_target = nullptr;
    QCheckBox* m_autoStart = nullptr;
    QSpinBox* m_artist = nullptr;
    QSpinBox* m_title = nullptr;
    QSpinBox* m_artistCap = nullptr;
    QCheckBox* m_preferRested = nullptr;
    QCheckBox* m_usePlaylist = nullptr;
    QList<QCheckBox*> m_presets;
    QLineEdit* m_customLinks = nullptr;
    QPushButton* m_refresh = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_music = nullptr;
    QLabel* m_imagingCount = nullptr;
    QLabel* m_queued = nullptr;
    QLabel* m_activeLog = nullptr;
};

} // namespace kestovane
