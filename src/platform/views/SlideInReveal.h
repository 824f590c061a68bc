#pragma once

#include "platform/foundation/Clock.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace kestovane {

// Shows and hides a widget that sits at the bottom of a layout by growing it up from the bottom
// edge and shrinking it back, with a short ease-out. The steps run on the Clock, so a test moves
// the animation by advancing it.
class SlideInReveal : public QObject {
    Q_OBJECT
public:
    static constexpr double kDurationSeconds = 0.22;

    SlideInReveal(QWidget* target, Clock& clock, QObject* parent = nullptr);
    ~SlideInReveal() override;

    // Starts the slide towards shown or hidden; a slide under way turns round from where it is.
    void setShown(bool shown);
    bool isShown() const { return m_shown; }
    bool isAnimating() const { return m_timer != kNoTimer; }

private:
    void step();
    void finish();
    int fullHeight() const;
    double progressNow() const;

    QPointer<QWidget> m_target;
    Clock& m_clock;
    bool m_shown = false;
    // 0 hidden, 1 shown; where the current slide began and when.
    double m_fromProgress = 0;
    double m_startSeconds = 0;
    double m_progress = 0;
    TimerId m_timer = kNoTimer;
};

} // namespace kestovane
