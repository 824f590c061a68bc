/*
 * Slides a widget open or shut by capping its maximum height from a repeating clock timer.
 * setShown() records where and when the slide starts, step() turns elapsed time into progress and
 * progress into a height, and finish() stops the timer, lifts the cap and settles the visibility.
 * Progress runs linearly in time; the easing is applied only when a height is set.
 */
#include "platform/views/SlideInReveal.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {

constexpr double kStepSeconds = 1.0 / 60.0;

double easeOut(double t)
{
    return 1.0 - std::pow(1.0 - t, 3.0);
}

} // namespace

SlideInReveal::SlideInReveal(QWidget* target, Clock& clock, QObject* parent)
    : QObject(parent)
    , m_target(target)
    , m_clock(clock)
{
    // isVisibleTo() does not need the parent to be on screen, so a target in a window not yet
    // opened can still count as shown.
    m_shown = target->isVisibleTo(target->parentWidget());
    m_progress = m_shown ? 1.0 : 0.0;
}

SlideInReveal::~SlideInReveal()
{
    m_clock.cancel(m_timer);
}

void SlideInReveal::setShown(bool shown)
{
    if (!m_target || shown == m_shown) {
        return;
    }
    m_shown = shown;
    m_fromProgress = m_progress;
    m_startSeconds = m_clock.monotonicSeconds();
    if (shown) {
        // The cap goes on before the widget appears, or it could first be laid out at full height.
        m_target->setMaximumHeight(int(std::lround(fullHeight() * easeOut(m_progress))));
        m_target->setVisible(true);
    }
    if (m_timer == kNoTimer) {
        m_timer = m_clock.every(kStepSeconds, [this] { step(); }, this);
    }
}

double SlideInReveal::progressNow() const
{
    const double target = m_shown ? 1.0 : 0.0;
    // A turn-round covers only the distance left, at the same pace.
    const double span = std::abs(target - m_fromProgress) * kDurationSeconds;
    const double elapsed = m_clock.monotonicSeconds() - m_startSeconds;
    // Turned round at progress 0.25 towards shown, the span is 0.75 × 0.22 = 0.165 s. A zero span
    // must return here, before the division.
    if (span <= 0 || elapsed >= span) {
        return target;
    }
    const double fraction = elapsed / span;
    return m_fromProgress + (target - m_fromProgress) * fraction;
}

void SlideInReveal::step()
{
    if (!m_target) {
        finish();
        return;
    }
    m_progress = progressNow();
    // The exact comparison works because progressNow() returns the end value itself once the span
    // is over.
    if (m_progress == (m_shown ? 1.0 : 0.0)) {
        finish();
        return;
    }
    m_target->setMaximumHeight(int(std::lround(fullHeight() * easeOut(m_progress))));
}

void SlideInReveal::finish()
{
    m_clock.cancel(m_timer);
    m_timer = kNoTimer;
    m_progress = m_shown ? 1.0 : 0.0;
    if (!m_target) {
        return;
    }
    m_target->setMaximumHeight(QWIDGETSIZE_MAX);
    m_target->setVisible(m_shown);
}

int SlideInReveal::fullHeight() const
{
    return std::max(m_target->sizeHint().height(), m_target->minimumSizeHint().height());
}

} // namespace kestovane
