#include "app/views/StudioWarmUp.h"

#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

#include <algorithm>
#include <iterator>
#include <utility>

namespace kestovane {
namespace {

// The text sizes the views set, in pixels; each weight of them is one step.
constexpr int kTextSizes[] = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 22, 24, 26, 34};
constexpr QFont::Weight kWeights[] = {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold};

void loadFont(const TextStyle& style)
{
    // Measuring a line loads the face and its glyphs for ordinary text.
    QFontMetrics(TypeScale::font(style)).horizontalAdvance(QStringLiteral("Kestovane 0123456789"));
}

} // namespace

StudioWarmUp::StudioWarmUp(QObject* parent)
    : StudioWarmUp(studioSteps(), parent)
{
}

StudioWarmUp::StudioWarmUp(std::vector<Step> steps, QObject* parent)
    : QObject(parent)
    , m_steps(std::move(steps))
{
}

StudioWarmUp::~StudioWarmUp()
{
    m_clock.cancel(m_timer);
}

std::vector<StudioWarmUp::Step> StudioWarmUp::studioSteps()
{
    std::vector<Step> steps;
    // Every search field's clear button asks the theme for its icon; the first question reads the
    // theme's folders.
    steps.emplace_back([] {
        QApplication::style()->standardIcon(QStyle::SP_LineEditClearButton);
        SymbolIcons::lookUpThemedSymbols();
    });
    for (const QFont::Weight weight : kWeights) {
        steps.emplace_back([weight] {
            for (const int size : kTextSizes) {
                loadFont({size, weight});
            }
        });
    }
    // Figures with their own spacing cost a few times a plain face each: a step per weight and
    // half of the sizes keeps each step as short as a plain weight's.
    constexpr std::size_t kSizesPerDigitsStep = std::size(kTextSizes) / 2 + 1;
    for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold}) {
        for (std::size_t first = 0; first < std::size(kTextSizes); first += kSizesPerDigitsStep) {
            steps.emplace_back([weight, first] {
                const std::size_t end = std::min(std::size(kTextSizes), first + kSizesPerDigitsStep);
                for (std::size_t i = first; i < end; ++i) {
                    loadFont(TextStyle{kTextSizes[i], weight}.digits());
                }
            });
        }
    }
    return steps;
}

void StudioWarmUp::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    runNext();
}

void StudioWarmUp::whenFinished(std::function<void()> then)
{
    m_waiting.push_back(std::move(then));
    if (!m_started) {
        start();
    } else if (isFinished() && m_timer == kNoTimer) {
        runNext();
    }
}

void StudioWarmUp::finishNow()
{
    m_started = true;
    m_clock.cancel(std::exchange(m_timer, kNoTimer));
    // A step may ask for more waiting work; it joins the list run below.
    while (!isFinished()) {
        m_steps[m_next++]();
    }
    for (auto& then : std::exchange(m_waiting, {})) {
        then();
    }
}

void StudioWarmUp::runNext()
{
    if (isFinished()) {
        if (!m_waiting.empty()) {
            m_timer = m_clock.after(kStepGapSeconds, [this] {
                m_timer = kNoTimer;
                for (auto& then : std::exchange(m_waiting, {})) {
                    then();
                }
            }, this);
        }
        return;
    }
    m_timer = m_clock.after(kStepGapSeconds, [this] {
        m_timer = kNoTimer;
        m_steps[m_next++]();
        runNext();
    }, this);
}

} // namespace kestovane
