#pragma once

#include "platform/foundation/Clock.h"

#include <QColor>
#include <QWidget>

namespace kestovane {

// One of the toolbar's twelve decorative level bars. While active it jumps to a random height
// between 3 pixels and its peak every 0.08 to 0.2 s (on the Clock); inactive, it lies flat at
// 3 pixels in the secondary colour. It shows no audio level.
// Main thread only.
class VUBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCount = 12;
    static constexpr int kWidth = 4;
    static constexpr double kRestingHeight = 3;

    // A null clock means Clock::shared().
    explicit VUBar(int index, Clock* clock = nullptr, QWidget* parent = nullptr);
    ~VUBar() override;

    int index() const { return m_index; }
    bool isActive() const { return m_isActive; }
    void setActive(bool active);
    // The height state of the last step (2 once switched off).
    double heightState() const { return m_height; }
    // The drawn height: the state while active, kRestingHeight otherwise.
    double displayedHeight() const;
    QColor color() const;

    // 16 pixels for index 0 to 6, 12 for 7 to 9, 8 for 10 and 11.
    static double peak(int index);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Clock& clock() const;
    void animateLevel();
    void cancelStep();

    int m_index;
    Clock* m_clock;
    bool m_isActive = false;
    double m_height = 2.0;
    TimerId m_step = kNoTimer;
};

} // namespace kestovane
