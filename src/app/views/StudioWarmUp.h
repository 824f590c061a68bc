#pragma once

#include "platform/foundation/Clock.h"

#include <QObject>

#include <functional>
#include <vector>

namespace kestovane {

// Loads, a little at a time on passes of the event loop where the main thread has nothing else
// to do (the launch notice is up), what making the studio's widgets would otherwise load all in
// one go: the icon theme's answers for the icons the views ask it for, and the font of each text
// style in the views' sizes and weights. Each step runs on a pass of its own, so none holds the
// main thread long, and the studio made afterwards finds all of it in the caches. The studio's
// panes are then made the same way, a pane a pass, from steps of their own. Main thread only.
class StudioWarmUp : public QObject {
public:
    using Step = std::function<void()>;
    // Steps follow each other this far apart, so the event loop looks for input between them.
    static constexpr double kStepGapSeconds = 0.001;

    explicit StudioWarmUp(QObject* parent = nullptr);
    // These steps instead of the studio's fonts and icons.
    StudioWarmUp(std::vector<Step> steps, QObject* parent = nullptr);
    ~StudioWarmUp() override;

    // Runs the steps one per pass of the event loop, the first a gap from now; again does nothing.
    void start();
    bool isFinished() const { return m_next >= m_steps.size(); }
    // Runs `then` a pass after the last step (starting the steps if they are not running), so what
    // follows the warm-up never shares a pass with one of its steps.
    void whenFinished(std::function<void()> then);
    // Runs the steps not run yet and then what waits for them, all at once, in this pass.
    void finishNow();

    // The studio's steps: the icon theme first, then the fonts a few at a time.
    static std::vector<Step> studioSteps();

private:
    void runNext();

    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_started = false;
    std::vector<std::function<void()>> m_waiting;
    Clock& m_clock = Clock::shared();
    TimerId m_timer = kNoTimer;
};

} // namespace kestovane
