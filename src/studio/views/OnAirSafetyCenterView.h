#pragma once

#include "platform/foundation/Clock.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace kestovane {

class AudioPreviewer;
class AudioSettings;
class BroadcastService;
class ElidedLabel;
class HotspotManager;
class MicrophoneService;
class OnAirSafetyCenter;
class PlayoutEngine;
class PreflightPopover;
class RecordingService;
class RecoveryMenu;
class SafetyStatusPill;
class UserDefaults;

// The safety banner of the main window: the overall preflight level as a pill, five status chips
// (program level, queue, streaming, recording, microphone), the recovery menu, "Preflight" with
// its popover, and the hide button; under it, while the watch reports dead air, how long the
// silence has lasted with "Advance" when auto-advance is on.
//
// The banner only shows and offers: the centre itself advances the log on dead air. The program
// level changes with every mix block (about 22 a second), so the banner redraws at most every
// kRefreshInterval on the Clock, whatever woke it. The pill evaluates the checklist afresh at each
// redraw, from the centre's cached file results; the popover shows the list of the last run.
// Main thread only.
class OnAirSafetyCenterView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRefreshInterval = 0.1;
    static constexpr int kChipMaximumWidth = 118;
    static inline const QString kHiddenKey = QStringLiteral("onAirSafetyCenterHidden");

    struct Services {
        OnAirSafetyCenter& safetyCenter;
        PlayoutEngine& playoutEngine;
        AudioSettings& audioSettings;
        MicrophoneService& microphoneService;
        RecordingService& recordingService;
        BroadcastService& broadcastService;
        UserDefaults& defaults;
        // What "Stop All Audio" silences beside the log; either may be left out.
        HotspotManager* hotspots = nullptr;
        AudioPreviewer* previewer = nullptr;
        // The toolbar's Go Live path, for the recovery menu's "Reconnect Stream".
        std::function<void()> startStream;
    };

    explicit OnAirSafetyCenterView(Services services, QWidget* parent = nullptr, Clock& clock = Clock::shared());
    ~OnAirSafetyCenterView() override;

    // "Preflight": evaluates the checklist, stores it in the centre and opens the popover.
    void runPreflight();
    bool isShowingPreflight() const { return m_showingPreflight; }
    PreflightPopover* preflightPopover() const { return m_popover; }
    RecoveryMenu* recoveryMenu() const { return m_recovery; }

    // What is shown, for tests and the window: the pill's title and colour, a chip's value by its
    // title, and whether the dead-air row and its "Advance" are there.
    QString statusTitle() const;
    QColor statusColor() const;
    ElidedLabel* chipValue(const QString& title) const;
    // The whole sentences of the states the chips tell short, beside the chips; hidden while there
    // are none.
    ElidedLabel* notice() const { return m_notice; }
    // Less room above and below the banner's row, for a short screen.
    void setCompact(bool compact);
    QWidget* deadAirRow() const { return m_deadAirRow; }
    QLabel* deadAirLabel() const { return m_deadAirText; }
    QPushButton* advanceButton() const { return m_advance; }
    QToolButton* preflightButton() const { return m_preflight; }
    QToolButton* hideButton() const { return m_hide; }
    // How many times the banner has redrawn its values.
    int refreshCount() const { return m_refreshCount; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeBannerRow();
    QWidget* makeStateSlot(QWidget* bannerRow);
    QWidget* makeDeadAirRow(QWidget* parent);
    QWidget* makeChip(const QString& title);
    QWidget* makeNotice(QWidget* parent);
    void observeServices();
    void scheduleRefresh();
    void refresh();

    Services m_services;
    Clock& m_clock;
    TimerId m_refreshTimer = kNoTimer;
    std::optional<double> m_lastRefreshAt;
    int m_refreshCount = 0;
    bool m_showingPreflight = false;

    SafetyStatusPill* m_pill = nullptr;
    QList<std::pair<QString, ElidedLabel*>> m_chips;
    ElidedLabel* m_notice = nullptr;
    QLayout* m_bannerRowLayout = nullptr;
    RecoveryMenu* m_recovery = nullptr;
    QToolButton* m_preflight = nullptr;
    QToolButton* m_hide = nullptr;
    QWidget* m_deadAirRow = nullptr;
    QLabel* m_deadAirText = nullptr;
    QPushButton* m_advance = nullptr;
    PreflightPopover* m_popover = nullptr;
};

} // namespace kestovane
