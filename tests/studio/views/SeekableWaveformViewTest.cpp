/*
 * Checks how the waveform view and the skeleton meter draw, and how the view turns mouse positions
 * into seek times. The drawing tests render a widget into an image and judge single pixels with
 * loose colour tests, so blended edges do not matter. The seek test sends mouse events straight to
 * the view and collects the seconds its callback receives. Everything runs on widgets of fixed
 * size, which is what lets the expected positions be worked out by hand.
 */
#include "PixelChecks.h"
#include "Screenshot.h"

#include "platform/views/NamedColor.h"
#include "studio/views/PlaybackSkeletonMeter.h"
#include "studio/views/SeekableWaveformView.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <optional>

namespace kestovane::test {
namespace {

// Strong in red and blue and weak in green, so it cannot pass for the green tint of the band or
// the pale playhead.
const QColor kAccent(255, 40, 200);

// A count of 0 or 1 still has a duration, which separates "too few samples to draw" from "no
// length".
WaveformData flatWaveform(int count, float level, double duration = 10)
{
    WaveformData waveform;
    waveform.samples.assign(std::size_t(count), level);
    waveform.duration = duration;
    waveform.audioEndSeconds = duration;
    return waveform;
}

// The limits lie well inside the accent's own values (255, 40, 200), leaving room for blending
// with the ground. White fails on green.
bool looksAccent(const QColor& color)
{
    return color.red() > 120 && color.blue() > 90 && color.green() < 110;
}
// Measures the lead of green over red, so a neutral grey fails however bright it is.
bool looksGreenTinted(const QColor& color)
{
    return color.green() > color.red() + 12 && color.green() > color.blue();
}
bool looksPlayhead(const QColor& color)
{
    return color.red() > 180 && color.green() > 180 && color.blue() > 180;
}

// The position may lie outside the widget, as in a drag past its edge. Delivery is direct, so the
// view has handled the event when this returns. `held` is the button state after the event: none
// for a release.
void sendMouse(QWidget& widget, QEvent::Type type, double x, Qt::MouseButtons held)
{
    const QPointF local(x, widget.height() / 2.0);
    QMouseEvent event(type, local, widget.mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// One picture to draw and the pixels to test in it. Times and the band are in seconds, the points
// in widget coordinates.
struct Drawing {
    const char* name;
    WaveformData waveform;
    double playbackTime;
    double playbackDuration;
    std::optional<SeekableWaveformView::SecondsRange> band;
    QSize size;
    // What the pixels at a few places must look like.
    std::vector<std::pair<QPoint, std::function<bool(const QColor&)>>> checks;
};

TEST(SeekableWaveformViewTest, DrawsThePlayedPartTheBandAndThePlayhead)
{
    const QColor ground = namedColor(NamedColor::controlBackground);
    const auto plainGround = [ground](const QColor& c) { return closeColours(c, ground, 3); };
    const auto notAccent = [](const QColor& c) { return !looksAccent(c); };
    // Lighter than the ground but not accent: the unplayed part of the shape.
    const auto pale = [ground](const QColor& c) { return c.red() > ground.red() + 20 && !looksAccent(c); };
    // At 400 points for 10 seconds, one second is 40 points: time 5 puts the playhead at 200, and
    // a band from 8 to 30 starts at 320 and is cut at 400, so 300 stays clear. Those band checks
    // sit at height 3, above the shape, where only band or ground can show. With no samples the
    // band is left out too, while a single sample is enough to bring it in.
    const std::vector<Drawing> drawings = {
        {"no length: nothing played, the playhead half beyond the left edge", flatWaveform(200, 0.8f), 5, 0, std::nullopt, {400, 56},
            {{{0, 28}, looksPlayhead}, {{2, 28}, notAccent}, {{200, 28}, pale}, {{390, 28}, pale}}},
        {"past the end: all accent, the playhead 1 point before the right edge", flatWaveform(200, 0.8f), 12, 10, std::nullopt, {400, 56},
            {{{399, 28}, looksPlayhead}, {{200, 28}, looksAccent}, {{20, 28}, looksAccent}}},
        {"half-way: accent on the left, pale on the right", flatWaveform(200, 0.8f), 5, 10, std::nullopt, {400, 56},
            {{{100, 28}, looksAccent}, {{300, 28}, pale}, {{199, 28}, looksPlayhead}}},
        {"empty samples: the ground and the playhead only", flatWaveform(0, 0), 5, 10, std::pair{0.0, 5.0}, {400, 56},
            {{{100, 28}, plainGround}, {{300, 28}, plainGround}, {{200, 28}, looksPlayhead}}},
        {"one sample: the band but no shape", flatWaveform(1, 0.8f), 0, 10, std::pair{0.0, 5.0}, {400, 56},
            {{{100, 28}, looksGreenTinted}, {{300, 28}, plainGround}}},
        {"a band past the end is cut at the right edge", flatWaveform(200, 0.8f), 0, 10, std::pair{8.0, 30.0}, {400, 56},
            {{{396, 3}, looksGreenTinted}, {{300, 3}, plainGround}}},
        {"a band before 0 draws nothing", flatWaveform(200, 0.8f), 0, 10, std::pair{-4.0, -1.0}, {400, 56},
            {{{100, 3}, plainGround}}},
        {"18 points wide: no shape", flatWaveform(200, 0.8f), 0, 10, std::nullopt, {18, 56}, {{{9, 28}, plainGround}}},
        {"18 points high: no shape", flatWaveform(200, 0.8f), 0, 10, std::nullopt, {400, 18}, {{{200, 9}, plainGround}}},
    };
    for (const Drawing& d : drawings) {
        SCOPED_TRACE(d.name);
        SeekableWaveformView view;
        view.resize(d.size);
        view.setWaveform(d.waveform);
        view.setPlayback(d.playbackTime, d.playbackDuration);
        view.setAccentColor(kAccent);
        view.setHighlightRange(d.band);
        // The image is in device pixels, so the points above match only at a device pixel ratio of
        // 1.
        const QImage image = view.grab().toImage();
        for (const auto& [point, check] : d.checks) {
            EXPECT_TRUE(check(image.pixelColor(point))) << "at " << point.x() << "," << point.y() << ": "
                                                        << image.pixelColor(point).name().toStdString();
        }
    }
}

// The seek time is the pointer's share of the width, held between 0 and 1, times the seek
// duration: 100 of 400 points at 200 seconds gives 50, and 460 counts as 400 and gives 200. A
// negative duration gives 0. No waveform is set, so seeking does not depend on one.
TEST(SeekableWaveformViewTest, APressAndEveryMoveSeekToThePointersShare)
{
    struct Case {
        const char* name;
        double seekDuration;
        double x;
        double expected;
    };
    const Case cases[] = {
        {"a quarter", 200, 100, 50},
        {"left of the view", 200, -30, 0},
        {"the right edge", 200, 400, 200},
        {"past the right edge", 200, 460, 200},
        {"a negative length", -5, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeekableWaveformView view;
        view.resize(400, 56);
        view.setSeekDuration(c.seekDuration);
        QList<double> seeks;
        view.setOnSeek([&](double seconds) { seeks.append(seconds); });
        // The press lands at 0, so the first seek is 0 in every case and the second shows the
        // effect of the move.
        sendMouse(view, QEvent::MouseButtonPress, 0, Qt::LeftButton);
        sendMouse(view, QEvent::MouseMove, c.x, Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, c.x, Qt::NoButton);
        // A move with no button held must not seek, even though a drag has just ended.
        sendMouse(view, QEvent::MouseMove, 10, Qt::NoButton);
        ASSERT_EQ(seeks.size(), 2) << "the press and the move; nothing at the release or after it";
        EXPECT_DOUBLE_EQ(seeks[0], 0);
        EXPECT_DOUBLE_EQ(seeks[1], c.expected);
    }
}

TEST(SeekableWaveformViewTest, TheSkeletonFillsUpToItsProgress)
{
    const QColor ground = namedColor(NamedColor::controlBackground);
    // Values outside 0 to 1 must look like the nearest limit: -1 like 0, and 3 like 1.
    for (const double progress : {0.0, -1.0, 1.0, 3.0}) {
        SCOPED_TRACE(progress);
        // The meter is grabbed through a parent filled with the ground colour, so places it leaves
        // unpainted come out as a known colour. The parent also owns the meter and deletes it.
        QWidget backdrop;
        backdrop.setAutoFillBackground(true);
        QPalette palette = backdrop.palette();
        palette.setColor(QPalette::Window, ground);
        backdrop.setPalette(palette);
        backdrop.resize(400, 56);
        auto* meter = new PlaybackSkeletonMeter(&backdrop);
        meter->resize(400, 56);
        meter->setAccentColor(kAccent);
        meter->setProgress(progress);
        const QImage image = backdrop.grab().toImage();
        const bool full = progress >= 1;
        // One point near each end: a fill that stopped part of the way would fail at 370, and any
        // fill at zero progress would show at 30.
        EXPECT_EQ(looksAccent(image.pixelColor(30, 28)), full);
        EXPECT_EQ(looksAccent(image.pixelColor(370, 28)), full);
        EXPECT_TRUE(closeColours(image.pixelColor(5, 28), ground, 3)) << "the 10-point inset stays clear";
    }
}

} // namespace
} // namespace kestovane::test
