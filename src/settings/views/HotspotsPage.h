#pragma once

#include <QWidget>

class QAbstractButton;
class QLabel;
class QSlider;
class QSpinBox;

namespace kestovane {

class HotspotManager;

// The settings window's Hotspots page: the wall's switch, its pad count (1...12) and its pad
// size (75%...150% in steps of 5 points). It keeps no copy: it shows the manager's values, follows
// the manager's change signals (so a change made on the wall shows at once) and sends every edit
// straight to the manager, which stores it (a typed pad count once editing finishes; a lower count
// that would remove pads holding audio only after the operator says yes). Main thread only.
class HotspotsPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinimumScale = 0.75;
    static constexpr double kMaximumScale = 1.5;
    static constexpr double kScaleStep = 0.05;

    explicit HotspotsPage(HotspotManager& manager, QWidget* parent = nullptr);

    // "100%" for 1.0.
    static QString scaleText(double scale);

    QAbstractButton* enabledToggle() const { return m_enabled; }
    QSpinBox* padCountStepper() const { return m_padCount; }
    QSlider* padSizeSlider() const { return m_padSize; }
    QLabel* padSizeText() const { return m_padSizeText; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeControlsCard();
    QWidget* makeLayoutCard();
    QWidget* padCountRow();
    QWidget* padSizeRow();
    // Sets the wall's count; one that would remove pads with audio asks first.
    void applyPadCount(int count);
    void showManagerValues();

    HotspotManager& m_manager;
    QAbstractButton* m_enabled = nullptr;
    QSpinBox* m_padCount = nullptr;
    QSlider* m_padSize = nullptr;
    QLabel* m_padSizeText = nullptr;
};

} // namespace kestovane
