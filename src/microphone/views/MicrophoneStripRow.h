#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace kestovane {

class AudioSettings;
class MicLevelMeter;
class MicrophoneService;

// One microphone's row of the strip ("MIC 1" or "MIC 2"): its state icon, device and status, its
// meter and gain, and its mute button. It reads the service and the settings and changes the
// microphone only by writing the settings. Main thread only.
class MicrophoneStripRow final : public QWidget {
    Q_OBJECT
public:
    // The slider works in half decibels over −18...+24 dB; the settings hold the gain to ±18 dB.
    static constexpr int kSliderMinimum = -36;
    static constexpr int kSliderMaximum = 48;

    MicrophoneStripRow(MicrophoneService& service, AudioSettings& settings, bool second, QWidget* parent = nullptr);

    bool isSecond() const { return m_second; }
    // Reads everything again.
    void refresh();
    // Tighter spacing for a short screen; the row shows the same.
    void setCompact(bool compact);

    // --- What the row shows (rules shared with the strip's tests) ---
    QColor rowColor() const;
    QString statusText() const;
    QString duckingNoteText() const;
    QString stateBadgeText() const;
    bool isClipBadgeShown() const;
    QString gainText() const;
    QString gainLabelText() const;
    QSlider& gainSlider() const { return *m_slider; }
    QPushButton& muteButton() const { return *m_mute; }
    MicLevelMeter& meter() const { return *m_meter; }

    // Inverts this row's mute through the settings.
    void toggleMute();

private:
    struct Readings {
        bool enabled;
        bool muted;
        double gainDB;
        double level;
        double peak;
        bool signal;
        bool clip;
        QString deviceName;
    };
    Readings readings() const;
    void build();
    void writeGain(int sliderValue);

    MicrophoneService& m_service;
    AudioSettings& m_settings;
    const bool m_second;
    QWidget* m_icon = nullptr;
    QLabel* m_stateBadge = nullptr;
    QLabel* m_clipBadge = nullptr;
    QLabel* m_device = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_gainReadout = nullptr;
    MicLevelMeter* m_meter = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_gainLabel = nullptr;
    QWidget* m_actions = nullptr;
    QBoxLayout* m_rowLayout = nullptr;
    QBoxLayout* m_linesLayout = nullptr;
    QBoxLayout* m_levelLayout = nullptr;
    QBoxLayout* m_actionsLayout = nullptr;
    QPushButton* m_mute = nullptr;
    QLabel* m_duckingNote = nullptr;
    bool m_refreshing = false;

    friend class MicrophoneStrip;
};

} // namespace kestovane
