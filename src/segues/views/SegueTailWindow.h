#pragma once

#include <QString>

#include <optional>

namespace kestovane {

// The tail of one item as the segue point editor shows it: the window of the last seconds (its
// length follows the zoom), the placed point and the mapping between the panel and file time.
// All times in seconds. Pure.
struct SegueTailWindow {
    static constexpr double kDefaultWindowSeconds = 15.0;
    static constexpr double kMinimumZoom = 0.35;
    static constexpr double kMaximumZoom = 6.0;
    static constexpr double kZoomStep = 1.25;

    double trackDurationSeconds = 0;
    double zoom = 1.0;
    double playheadSecondsFromEnd = 10.0;
    // Seconds from the end under the pointer while a drag is under way.
    std::optional<double> scrubSecondsFromEnd;

    double windowSeconds() const;
    double windowStart() const;
    // The placed point in seconds from the start of the file, never before the window.
    double playheadTrackSeconds() const;
    // Seconds from the end at x of a panel `width` wide; nothing without a duration.
    std::optional<double> secondsFromEndAt(double x, double width) const;
    // x of a file time on a panel `width` wide whose right edge is `endSeconds`.
    double xOf(double seconds, double endSeconds, double width) const;

    static double zoomedIn(double zoom);
    static double zoomedOut(double zoom);
    static double scrollZoomed(double zoom, double delta);
};

// "m:ss" of seconds rounded half away from zero; a negative or non-finite time reads 0:00.
QString formatSegueTime(double seconds);
// "-10.0s" for 10 seconds from the end.
QString secondsFromEndText(double secondsFromEnd);

} // namespace kestovane
