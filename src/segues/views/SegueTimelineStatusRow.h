#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QSlider;

namespace kestovane {

class SegueEditorModel;

// The row under the segue editor's timeline: how track A meets track B, where the third item
// starts, the zoom slider with its percentage (a reset to 100 %), the playhead time, the trims and
// fades in one line, and "Auto", which applies the automatic overlap. Rebuilt from the model on
// every change; the zoom goes through the callback, so the editor can stop its preview first.
// Main thread only.
class SegueTimelineStatusRow final : public QWidget {
    Q_OBJECT
public:
    SegueTimelineStatusRow(SegueEditorModel& model, std::function<void(double)> setZoom, QWidget* parent = nullptr);

    // How track A meets track B, in words, with the colour it is shown in.
    struct Summary {
        QString text;
        QColor color;
    };
    static Summary summaryFor(const SegueEditorModel& model);
    // round(zoom × 100) and "%".
    static QString zoomPercentText(double zoom);
    // Transition mode with the overlap `seconds`.
    static void applyAutomaticOverlap(SegueEditorModel& model, double seconds);

    QLabel& summaryLabel() const { return *m_summary; }
    QLabel& thirdItemLabel() const { return *m_thirdItem; }
    QSlider& zoomSlider() const { return *m_zoomSlider; }
    QPushButton& zoomResetButton() const { return *m_zoomReset; }
    QLabel& trimSummaryLabel() const { return *m_trimSummary; }
    QPushButton& autoButton() const { return *m_auto; }

    void refresh();

private:

    SegueEditorModel& m_model;
    QLabel* m_summary = nullptr;
    QLabel* m_thirdItem = nullptr;
    QSlider* m_zoomSlider = nullptr;
    QPushButton* m_zoomReset = nullptr;
    QLabel* m_playhead = nullptr;
    QLabel* m_trimSummary = nullptr;
    QPushButton* m_auto = nullptr;
    double m_automaticOverlap = 0;
};

} // namespace kestovane
