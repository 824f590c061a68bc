#pragma once

#include "app/QuickBroadcastControls.h"
#include "app/views/ToolbarPill.h"

#include <QList>
#include <QTimeZone>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;

namespace kestovane {

class AppUpdateMonitor;
class AudioSettings;
class BroadcastService;
class Clock;
class KestovaneSettingsLink;
class RecordingService;
class ToolbarClock;
class VUBar;

// The strip across the top of the main window: on the left the manual ON AIR sign with its time,
// in the centre the wall clock and the product badge, on the right the quick streaming controls,
// the update and Stats pills, the listen and record pills, the decorative level bars and the
// settings button.
// Main thread only.
class ToolbarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kGroupMinimumWidth = 180;
    static constexpr int kProfileMenuWidth = 160;
    static constexpr int kCompactProfileMenuWidth = 110;
    static constexpr int kTitleMaximumWidth = 170;

    struct Services {
        RecordingService& recording;
        BroadcastService& broadcast;
        AudioSettings& audioSettings;
        AppUpdateMonitor& updateMonitor;
    };

    struct Options {
        Clock* clock = nullptr; // null: Clock::shared()
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        QuickBroadcastControls::LameLocator locateLame; // null: LameManager
    };

    // Without onOpenStats there is no Stats pill.
    ToolbarView(Services services, std::function<void()> onOpenStats, QWidget* parent = nullptr);
    ToolbarView(Services services, std::function<void()> onOpenStats, Options options, QWidget* parent = nullptr);
    ~ToolbarView() override;

    static ToolbarPill::Look onAirLook(bool onAir);
    static ToolbarPill::Look goLiveLook(bool live);
    static ToolbarPill::Look listenLook(bool soloOn);
    static ToolbarPill::Look recordLook(bool isRecording, bool isFinalizing, double recordingDuration);

    ToolbarClock& toolbarClock() const { return *m_clock; }
    QuickBroadcastControls& quickBroadcast() const { return *m_quickBroadcast; }
    ToolbarPill* onAirPill() const { return m_onAirPill; }
    QLabel* onAirTimerLabel() const { return m_onAirTimer; }
    QLabel* clockLabel() const { return m_clockLabel; }
    QComboBox* profileMenu() const { return m_profileMenu; }
    ToolbarPill* goLivePill() const { return m_goLivePill; }
    QLabel* broadcastTitleLabel() const { return m_broadcastTitle; }
    ToolbarPill* updatePill() const { return m_updatePill; }
    ToolbarPill* statsPill() const { return m_statsPill; }
    ToolbarPill* listenPill() const { return m_listenPill; }
    ToolbarPill* recordPill() const { return m_recordPill; }
    const QList<VUBar*>& levelBars() const { return m_levelBars; }
    KestovaneSettingsLink* settingsLink() const { return m_settingsLink; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // How much the toolbar gives up for room, least needed first (see fitToWidth).
    enum class Fit { everything, noBroadcastTitle, noLevelBars, compactPills, compactProfileMenu };
    void fitToWidth();
    int rightGroupWidth(Fit fit) const;
    void applyFit(Fit fit);
    QWidget* makeLeftGroup();
    QWidget* makeCentreGroup();
    QWidget* makeRightGroup();
    QWidget* makeLevelBars(QWidget* parent);
    void renderOnAir();
    void renderClock();
    void renderQuickBroadcast();
    void renderUpdate();
    void renderListen();
    void renderRecord();
    void toggleRecording();

    Services m_services;
    std::function<void()> m_onOpenStats;
    Options m_options;
    ToolbarClock* m_clock = nullptr;
    QuickBroadcastControls* m_quickBroadcast = nullptr;
    QWidget* m_leftGroup = nullptr;
    QWidget* m_centreGroup = nullptr;
    QWidget* m_rightGroup = nullptr;
    QWidget* m_levelBarsFrame = nullptr;
    Fit m_fit = Fit::everything;
    ToolbarPill* m_onAirPill = nullptr;
    QLabel* m_onAirTimer = nullptr;
    QLabel* m_clockLabel = nullptr;
    QComboBox* m_profileMenu = nullptr;
    ToolbarPill* m_goLivePill = nullptr;
    QLabel* m_broadcastTitle = nullptr;
    ToolbarPill* m_updatePill = nullptr;
    ToolbarPill* m_statsPill = nullptr;
    ToolbarPill* m_listenPill = nullptr;
    ToolbarPill* m_recordPill = nullptr;
    QList<VUBar*> m_levelBars;
    KestovaneSettingsLink* m_settingsLink = nullptr;
};

} // namespace kestovane
