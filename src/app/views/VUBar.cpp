/*
 * Draws one bar whose height is rolled anew by a chain of single timer steps. Switching the bar
 * on, or showing it while active, starts the chain, and each step books the next. Switching off,
 * hiding and destruction cancel the pending step, while painting only reads the height and colour
 * that stand at that moment.
 */
#include "app/views/VUBar.h"

#include "platform/views/NamedColor.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

namespace kestovane {
namespace {

constexpr double kShortestStep = 0.08;
constexpr double kLongestStep = 0.2;

double uniform(double from, double to)
{
    return from + QRandomGenerator::global()->generateDouble() * (to - from);
}

} // namespace

VUBar::VUBar(int index, Clock* clock, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_clock(clock)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

VUBar::~VUBar()
{
    // The clock is still called here, so a clock that was passed in must outlive the bar.
    cancelStep();
}

Clock& VUBar::clock() const
{
    return m_clock ? *m_clock : Clock::shared();
}

double VUBar::peak(int index)
{
    if (index <= 6) {
        return 16;
    }
    return index <= 9 ? 12 : 8;
}

void VUBar::setActive(bool active)
{
    if (m_isActive == active) {
        return;
    }
    m_isActive = active;
    if (active) {
        animateLevel();
    } else {
        cancelStep();
        m_height = 2.0;
    }
    update();
}

double VUBar::displayedHeight() const
{
    return m_isActive ? m_height : kRestingHeight;
}

QColor VUBar::color() const
{
    if (!m_isActive) {
        return namedColor(NamedColor::secondaryLabel, 0.2);
    }
    const NamedColor hue = m_index <= 6 ? NamedColor::green : m_index <= 9 ? NamedColor::yellow : NamedColor::red;
    return namedColor(hue, 0.85);
}

QSize VUBar::sizeHint() const
{
    return QSize(kWidth, int(peak(0)));
}

void VUBar::animateLevel()
{
    // Both setActive(true) and showEvent can arrive while a step is pending; cancelling it first
    // keeps a single chain running.
    cancelStep();
    if (!m_isActive) {
        return;
    }
    m_height = uniform(kRestingHeight, peak(m_index));
    update();
    m_step = clock().after(uniform(kShortestStep, kLongestStep), [this] {
        // The fired timer's id is dropped before the next step begins, so cancelStep() is not
        // handed a spent one.
        m_step = kNoTimer;
        animateLevel();
    }, this);
}

void VUBar::cancelStep()
{
    clock().cancel(m_step);
    m_step = kNoTimer;
}

void VUBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    animateLevel();
}

void VUBar::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    cancelStep();
}

void VUBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double barHeight = displayedHeight();
    QPainterPath bar;
    // Centred both ways: in a widget 44 pixels high, a bar of 16 starts at 14.
    bar.addRoundedRect(QRectF((width() - kWidth) / 2.0, (height() - barHeight) / 2.0, kWidth, barHeight), 1, 1);
    painter.fillPath(bar, color());
}

} // namespace kestovane
