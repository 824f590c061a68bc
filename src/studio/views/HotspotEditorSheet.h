#pragma once

#include "platform/foundation/Clock.h"
#include "studio/views/HotspotEditorState.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QWidget;

namespace kestovane {

class ColorWellButton;
class HotspotManager;
class HotspotWaveformPanel;
class MediaPlayer;
class ReadoutCard;
class SliderHeader;
class SpaceKeyInterceptor;
class SwitchToggle;

// The pad editor: title, colour, right-click action and fade, volume, the clip's trims on its
// waveform, the end fade, and an audition of the trimmed clip on the wall's graph. Edits stay in
// the sheet until "Done" hands the copy to HotspotManager::updateSlot; Escape closes without
// saving. Every way of closing stops the audition. Main thread only.
class HotspotEditorSheet final : public QDialog {
    Q_OBJECT
public:
    HotspotEditorSheet(HotspotManager& manager, const HotspotSlot& pad, QWidget* parent = nullptr,
        Clock& clock = Clock::shared());
    ~HotspotEditorSheet() override;

    const HotspotEditorState& state() const { return m_state; }
    bool isPreviewPlaying() const { return m_previewPlayer != nullptr; }
    MediaPlayer* previewPlayer() const { return m_previewPlayer.get(); }

    // Loading result of the waveform; a result after the sheet closed is never delivered.
    void applyWaveformAnalysis(const std::optional<AudioAnalysis>& analysis);
    void togglePreview();
    void stopPreview(bool resetPlayhead);
    void resetTrim();
    void saveAndDismiss();
    void endTitleEditing();

    QLineEdit* titleField() const { return m_titleField; }
    QPushButton* playButton() const { return m_playButton; }
    QPushButton* resetButton() const { return m_resetButton; }
    QPushButton* doneButton() const { return m_doneButton; }
    QSlider* volumeSlider() const { return m_volumeSlider; }
    QSlider* endFadeSlider() const { return m_endFadeSlider; }
    QSlider* fadeOutSlider() const { return m_fadeOutSlider; }
    QWidget* endFadeStaticTrack() const { return m_endFadeTrack; }
    SwitchToggle* endFadeSwitch() const { return m_endFadeSwitch; }
    ColorWellButton* colorWell() const { return m_colorWell; }
    HotspotWaveformPanel* waveformPanel() const { return m_panel; }
    QWidget* clipEditorCard() const { return m_card; }

    QString subtitleText() const;
    QString cardCaptionText() const;
    QString timeReadoutText() const;
    QString volumeText() const;
    QString fadeOutText() const;
    // "Start", "End", "Length", "Intro Trim", "Outro Trim", "Clip Length".
    QString readout(const QString& label) const;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeBody();
    QWidget* makeClipEditorCard();
    QWidget* makeEndFadeSection();
    void loadWaveform();
    void startPreview();
    void handlePreviewTick();
    void reportPreviewFailure(const QString& error);
    void clampAndRefresh();
    void refresh();
    QColor tintColor() const;

    HotspotManager& m_manager;
    Clock& m_clock;
    HotspotEditorState m_state;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<MediaPlayer> m_previewPlayer;
    TimerId m_previewTimer = kNoTimer;
    bool m_refreshing = false;

    QLabel* m_subtitle = nullptr;
    QPushButton* m_doneButton = nullptr;
    QLineEdit* m_titleField = nullptr;
    ColorWellButton* m_colorWell = nullptr;
    QPushButton* m_stopChoice = nullptr;
    QPushButton* m_fadeOutChoice = nullptr;
    SliderHeader* m_volumeHeader = nullptr;
    QSlider* m_volumeSlider = nullptr;
    QWidget* m_card = nullptr;
    QLabel* m_cardCaption = nullptr;
    QLabel* m_spinner = nullptr;
    HotspotWaveformPanel* m_panel = nullptr;
    ReadoutCard* m_startCard = nullptr;
    ReadoutCard* m_endCard = nullptr;
    ReadoutCard* m_lengthCard = nullptr;
    QPushButton* m_playButton = nullptr;
    QPushButton* m_resetButton = nullptr;
    QLabel* m_timeReadout = nullptr;
    ReadoutCard* m_introCard = nullptr;
    ReadoutCard* m_outroCard = nullptr;
    ReadoutCard* m_clipLengthCard = nullptr;
    SwitchToggle* m_endFadeSwitch = nullptr;
    QWidget* m_endFadeRow = nullptr;
    SliderHeader* m_endFadeHeader = nullptr;
    QSlider* m_endFadeSlider = nullptr;
    QWidget* m_endFadeTrack = nullptr;
    SliderHeader* m_fadeOutHeader = nullptr;
    QSlider* m_fadeOutSlider = nullptr;
    SpaceKeyInterceptor* m_spaceKeys = nullptr;
};

} // namespace kestovane
