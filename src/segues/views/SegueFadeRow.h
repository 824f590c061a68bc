#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestovane {

class SegueEditorModel;

// One fade row of the segue editor's controls: "Fade out A: 1.00s" (or "Fade in B: …"), the
// presets "Off", "0.5s", "1s", "2s" and a "Custom" field read in the operator's locale. Main
// thread only.
class SegueFadeRow final : public QWidget {
    Q_OBJECT
public:
    enum class Fade { outOfA, intoB };
    static constexpr std::array<double, 3> presets{0.5, 1.0, 2.0};

    SegueFadeRow(SegueEditorModel& model, Fade fade, QWidget* parent = nullptr);

    // A preset fits the track: the smaller of the preset and the playable length less 0.05 s.
    static double presetSeconds(double preset, double playableSeconds);
    static void applyFadeOutPreset(SegueEditorModel& model, double preset);
    static void applyFadeInPreset(SegueEditorModel& model, double preset);
    // The field's text for a fade: up to two decimals in the operator's locale.
    static QString fieldText(double seconds);

    QLabel& captionLabel() const { return *m_caption; }
    QPushButton& offButton() const { return *m_off; }
    QPushButton& presetButton(std::size_t index) const { return *m_presets.at(index); }
    QLineEdit& customField() const { return *m_custom; }

    void refresh();

private:
    double seconds() const;
    void setSeconds(double seconds);
    void applyPreset(double preset);
    void readCustomField();

    SegueEditorModel& m_model;
    const Fade m_fade;
    QLabel* m_caption = nullptr;
    QPushButton* m_off = nullptr;
    std::array<QPushButton*, 3> m_presets{};
    QLineEdit* m_custom = nullptr;
};

} // namespace kestovane
