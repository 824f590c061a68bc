#pragma once

#include "analysis/WaveformData.h"

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

namespace kestovane {

// Draws one waveform as a smooth, mirrored envelope on a dark rounded panel: only the part of the
// file between the start trim and the end trim, stretched to the full width, with an optional
// highlighted time range, vertical markers, small indicators for a silent lead-in or tail, a centre
// line and a border. Editors and previews embed it and feed it their inputs with apply().
//
// The envelope is reduced to at most max(24, width / 2) columns and its path is kept between
// redraws until the waveform (told apart by a seven-number identity, never by comparing samples),
// a trim (by more than 0.0005 s), the visible samples or the pixel size change. Inputs that did not
// really change request no redraw.
//
// Numbers from a stored cache may be anything: levels, times and trims that are not finite or are
// too large for whole numbers are kept from reaching integer conversions and sample indexes.
//
// Main thread only.
class WaveformView final : public QWidget {
    Q_OBJECT

public:
    struct Marker {
        double time = 0; // seconds of file time
        QColor color;
        double alpha = 1;
        double lineWidth = 1;

        friend bool operator==(const Marker&, const Marker&) = default;
    };

    // Closed range of file time, in seconds.
    struct TimeRange {
        double lower = 0;
        double upper = 0;

        friend bool operator==(const TimeRange&, const TimeRange&) = default;
    };

    struct Inputs {
        WaveformData waveform;
        QColor color = defaultColor();
        // Absent: the waveform's audible start, and its duration minus its audible end.
        std::optional<double> overrideStartTrim;
        std::optional<double> overrideEndTrim;
        std::optional<TimeRange> highlightRange;
        QList<Marker> markers;
    };

    // Stands in for a waveform when deciding whether the cached path still fits: the sample count,
    // the three times in milliseconds and the first, middle and last level × 10000, rounded.
    struct WaveformIdentity {
        std::int64_t sampleCount = 0;
        std::int64_t durationMilliseconds = 0;
        std::int64_t audioStartMilliseconds = 0;
        std::int64_t audioEndMilliseconds = 0;
        std::int64_t firstSample = 0;
        std::int64_t middleSample = 0;
        std::int64_t lastSample = 0;

        friend bool operator==(const WaveformIdentity&, const WaveformIdentity&) = default;
        static WaveformIdentity of(const WaveformData& waveform);
    };

    // For which samples and which pixel size the cached path was built.
    struct WaveformPathKey {
        std::int64_t sampleCount = 0;
        std::int64_t startSample = 0;
        std::int64_t endSample = 0;
        int widthPixels = 0;
        int heightPixels = 0;

        friend bool operator==(const WaveformPathKey&, const WaveformPathKey&) = default;
    };

    explicit WaveformView(QWidget* parent = nullptr);

    static QColor defaultColor();

    // Assigns every input in turn, as the setters below do.
    void apply(const Inputs& inputs);

    void setWaveform(std::optional<WaveformData> waveform);
    const std::optional<WaveformData>& waveform() const { return m_waveform; }
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // Seconds cut from the start / the end. A change of 0.0005 s or less is stored but keeps the
    // cached path and requests no redraw; a value that is not finite counts as 0.
    void setStartTrim(double seconds);
    double startTrim() const { return m_startTrim; }
    void setEndTrim(double seconds);
    double endTrim() const { return m_endTrim; }
    void setHighlightRange(std::optional<TimeRange> range);
    std::optional<TimeRange> highlightRange() const { return m_highlightRange; }
    void setMarkers(const QList<Marker>& markers);
    const QList<Marker>& markers() const { return m_markers; }

    bool hasCachedPath() const { return m_cachedPath.has_value(); }
    const std::optional<WaveformPathKey>& cachedPathKey() const { return m_cachedPathKey; }

    // Draws the view into `bounds` of any painter (paintEvent draws into rect()).
    void paint(QPainter& painter, const QRectF& bounds);

    // The closed envelope of samples [startSample, endSample) fitted to `rect`; nothing when there
    // are no samples or columns to draw.
    static std::optional<QPainterPath> buildEnvelopePath(
        const std::vector<float>& samples, std::int64_t startSample, std::int64_t endSample, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIdentity();
    void dropCachedPath();
    const std::optional<QPainterPath>& envelopePath(std::int64_t startSample, std::int64_t endSample, const QRectF& rect);

    std::optional<WaveformData> m_waveform;
    QColor m_color = defaultColor();
    double m_startTrim = 0;
    double m_endTrim = 0;
    std::optional<TimeRange> m_highlightRange;
    QList<Marker> m_markers;
    std::optional<WaveformIdentity> m_waveformIdentity;
    std::optional<QPainterPath> m_cachedPath;
    std::optional<WaveformPathKey> m_cachedPathKey;
};

} // namespace kestovane
