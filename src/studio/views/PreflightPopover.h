#pragma once

#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QScrollArea;
class QVBoxLayout;

namespace kestovane {

class OnAirSafetyCenter;

// The preflight list of the safety banner, opened under it by "Preflight": the silence threshold
// (three choices), the auto-advance checkbox and one row per check of the last run. A transient
// popup: a click outside it closes it. It writes the two preferences through the centre and shows
// the centre's stored list, never a fresh evaluation. Main thread only.
class PreflightPopover final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kListWidth = 420;
    static constexpr int kListHeight = 360;

    explicit PreflightPopover(OnAirSafetyCenter& center, QWidget* parent = nullptr);

    // Opens under `anchor`, its right edge on the anchor's.
    void showBelow(QWidget* anchor);

    // The threshold choice titled "5s", "10s" or "15s"; null for any other title.
    QAbstractButton* silenceChoice(const QString& title) const;
    QCheckBox* autoAdvanceBox() const { return m_autoAdvance; }
    // The auto-advance box's help text: what counts as silence, a sound-server stall included.
    static const QString kAutoAdvanceHelp;
    // The shown rows, in list order: each holds the check's title and detail as labels.
    QList<QWidget*> checkRows() const;

signals:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void syncThreshold();
    void rebuildRows();

    OnAirSafetyCenter& m_center;
    QButtonGroup* m_silence = nullptr;
    QCheckBox* m_autoAdvance = nullptr;
    QWidget* m_rowHost = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

} // namespace kestovane
