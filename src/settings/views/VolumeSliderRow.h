#pragma once

#include <QColor>
#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

namespace kestovane {

// A volume percentage: a speaker symbol that follows the level, a 0...100 slider in steps of 1
// in the caller's tint, and the whole percent ("49%"). Moving the slider writes through `write`;
// refresh() shows the bound value again after it changed elsewhere (connect its change signal).
// The caller fixes the row's width.
//
// Main thread only.
class VolumeSliderRow final : public QWidget {
    Q_OBJECT
public:
    VolumeSliderRow(std::function<double()> read, std::function<void(double)> write, const QColor& tint,
        QWidget* parent = nullptr);

    QSlider& slider() const { return *m_slider; }
    QString symbolName() const { return m_symbolName; }
    QString readoutText() const;

public slots:
    void refresh();

private:
    void showValue(double percent);

    std::function<double()> m_read;
    std::function<void(double)> m_write;
    QLabel* m_symbol;
    QSlider* m_slider;
    QLabel* m_readout;
    QString m_symbolName;
};

} // namespace kestovane
