#pragma once

#include "settings/MicrophoneCardsPresenter.h"
#include "settings/views/TintedSlider.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace kestovane {

// A titled slider over a grid of positions with its value text: the decibel rows ("Makeup Gain",
// "Strength", "Level") and the "Fade Time" row. Moving the slider writes the grid's value through
// `write`; refresh() shows the bound value, whose text is the stored value itself, so a value off
// the grid (a stored 0.08 s) reads as stored until the slider moves. The tint may follow the value.
//
// Main thread only.
class ValueReadout;

class LevelSliderRow final : public QWidget {
    Q_OBJECT
public:
    using Read = std::function<double()>;
    using Write = std::function<void(double)>;
    using Tint = std::function<QColor(double value)>;

    // 88 px title, steps of the grid, "12.0 dB" in a 90 px column.
    static LevelSliderRow* level(const QString& title, Read read, Write write, const SliderGrid& grid, Tint tint,
        const QString& unit);
    // 68 px title, the accent tint, "0.08s" in a 60 px column.
    static LevelSliderRow* fade(const QString& title, Read read, Write write, const SliderGrid& grid);

    TintedSlider& slider() const { return *m_slider; }
    QString valueText() const;
    QColor tint() const { return m_tint; }
    const SliderGrid& grid() const { return m_grid; }

public slots:
    void refresh();

private:
    struct Style {
        int titleWidth;
        int valueWidth;
        std::function<QString(double)> text;
    };
    LevelSliderRow(const QString& title, Read read, Write write, const SliderGrid& grid, Tint tint, Style style);
    void setTint(const QColor& tint);

    Read m_read;
    Write m_write;
    const SliderGrid m_grid;
    Tint m_tintOf;
    Style m_style;
    TintedSlider* m_slider;
    ValueReadout* m_value;
    QColor m_tint;
};

} // namespace kestovane
