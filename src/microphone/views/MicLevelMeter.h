#pragma once

#include <QWidget>

namespace kestovane {

// A horizontal bar meter: a dark track, a bar as long as `level` of the width (green to yellow to
// orange, orange to red while clipping), a white peak marker at `peak`, and "No signal" at the
// right end while no signal is present. Level and peak run from 0 to 1 and are held there when
// drawn. It fills the width it is given; its user sets the height. Main thread only.
class MicLevelMeter final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        double level = 0;
        double peak = 0;
        bool isSignalPresent = false;
        bool isClipping = false;

        bool operator==(const Values&) const = default;
    };
    // Where the bar ends and the marker's left edge lies, in pixels from the left end.
    struct Geometry {
        double barWidth = 0;
        double markerLeft = 0;
    };
    static constexpr double kCornerRadius = 8;
    static constexpr double kMarkerWidth = 2;

    explicit MicLevelMeter(QWidget* parent = nullptr);

    // Repaints only when something changed.
    void setValues(const Values& values);
    const Values& values() const { return m_values; }

    // A width below 1 counts as 1.
    static Geometry geometry(double width, double level, double peak);

    QSize sizeHint() const override { return {200, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Values m_values;
};

} // namespace kestovane
