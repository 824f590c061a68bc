/*
 * Computes which last seconds of a track are visible at a given zoom and maps between panel x and
 * file time. windowSeconds sets the length, windowStart derives from it, and both mapping methods
 * build on windowStart, so a change to the length moves them all together.
 */
#include "segues/views/SegueTailWindow.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {
constexpr double kShortestWindow = 3.0;
constexpr double kLongestWindow = 60.0;
constexpr double kWindowAtMaximumZoom = 2.5;
constexpr double kScrollBase = 1.012;
constexpr double kLargestScrollDelta = 80.0;
constexpr double kSmallestSpan = 0.001;
} // namespace

double SegueTailWindow::windowSeconds() const
{
    // Written as a negation so that a NaN duration also takes this branch.
    if (!(trackDurationSeconds > 0)) {
        return kDefaultWindowSeconds;
    }
    // Zoom 1 gives 15 s and zoom 0.35 about 42.9 s. At the maximum zoom the raw 2.5 s is raised to
    // 3 s by the clamp below, and a shorter track then limits the window to its own length.
    const double raw = zoom < kMaximumZoom ? kDefaultWindowSeconds / std::max(zoom, kMinimumZoom) : kWindowAtMaximumZoom;
    return std::min(std::clamp(raw, kShortestWindow, kLongestWindow), trackDurationSeconds);
}

double SegueTailWindow::windowStart() const
{
    return std::max(trackDurationSeconds - windowSeconds(), 0.0);
}

double SegueTailWindow::playheadTrackSeconds() const
{
    const double fromEnd = scrubSecondsFromEnd.value_or(playheadSecondsFromEnd);
    return std::max(windowStart(), trackDurationSeconds - fromEnd);
}

std::optional<double> SegueTailWindow::secondsFromEndAt(double x, double width) const
{
    if (!(trackDurationSeconds > 0)) {
        return std::nullopt;
    }
    const double start = windowStart();
    const double span = std::max(trackDurationSeconds - start, kSmallestSpan);
    const double clampedX = std::clamp(x, 0.0, std::max(width, 0.0));
    // For a 100 s track at zoom 1 the window starts at 85, so x 200 of 600 is 90 s, or 10 s from
    // the end.
    const double t = std::clamp(start + span * clampedX / std::max(width, 1.0), start, trackDurationSeconds);
    return std::max(trackDurationSeconds - t, 0.0);
}

double SegueTailWindow::xOf(double seconds, double endSeconds, double width) const
{
    const double start = windowStart();
    const double x = (seconds - start) / std::max(endSeconds - start, kSmallestSpan) * width;
    return std::clamp(x, 0.0, std::max(width, 0.0));
}

double SegueTailWindow::zoomedIn(double zoom)
{
    return std::min(zoom * kZoomStep, kMaximumZoom);
}

double SegueTailWindow::zoomedOut(double zoom)
{
    return std::max(zoom / kZoomStep, kMinimumZoom);
}

double SegueTailWindow::scrollZoomed(double zoom, double delta)
{
    if (delta == 0) {
        return zoom;
    }
    // One event changes the zoom by at most 1.012^80, about 2.6 times, in either direction.
    const double factor = std::pow(kScrollBase, std::clamp(delta, -kLargestScrollDelta, kLargestScrollDelta));
    return std::clamp(zoom * factor, kMinimumZoom, kMaximumZoom);
}

QString formatSegueTime(double seconds)
{
    if (!std::isfinite(seconds)) {
        return QStringLiteral("0:00");
    }
    const long long whole = std::max(0LL, std::llround(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString secondsFromEndText(double secondsFromEnd)
{
    return QStringLiteral("-%1s").arg(secondsFromEnd, 0, 'f', 1);
}

} // namespace kestovane
