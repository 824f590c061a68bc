#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;
class QToolButton;

namespace kestovane {

class SavedSeguePreview;

// The scrubber under the saved segues while one plays: play/stop, the elapsed time, a slider over
// the timeline in milliseconds and the length. Slider moves go to the preview, which seeks after
// a pause and at once on release. Main thread only.
class SavedSeguePreviewBar final : public QWidget {
    Q_OBJECT
public:
    SavedSeguePreviewBar(SavedSeguePreview& preview, std::function<void()> togglePreview, QWidget* parent = nullptr);

    QToolButton* toggleButton() const { return m_toggle; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    QLabel* durationLabel() const { return m_duration; }
    QSlider* slider() const { return m_slider; }

    // Shows the preview's state.
    void sync();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SavedSeguePreview& m_preview;
    QToolButton* m_toggle = nullptr;
    QLabel* m_elapsed = nullptr;
    QSlider* m_slider = nullptr;
    QLabel* m_duration = nullptr;
    bool m_syncing = false;
};

} // namespace kestovane
