#pragma once

#include "segues/SeguePreviewEngine.h"

#include <QWidget>

class QLabel;

namespace kestovane {

class SegueEditorModel;
class SegueLaneCaption;

// The row above the segue timeline: a caption for the first lane, the preview's state in the
// middle (an arrow, a dot that is green while the preview plays, the status line and the space
// bar hint), a caption for the second lane and, when there is a third item, a pink one for it.
//
// Main thread only. The model and the engine must outlive the row.
class SegueTrackHeaderRow final : public QWidget {
    Q_OBJECT

public:
    SegueTrackHeaderRow(SegueEditorModel& model, SeguePreviewEngine& engine, QWidget* parent = nullptr);

    // The status line for a phase.
    static QString previewStatusText(SeguePreviewEngine::PreviewPhase phase);

    SegueLaneCaption& firstCaption() const { return *m_first; }
    SegueLaneCaption& secondCaption() const { return *m_second; }
    SegueLaneCaption& thirdCaption() const { return *m_third; }
    // The status line shown now: the engine's failure until its next start, else the phase's.
    QString statusText() const;

private:
    void refresh();
    void refreshStatus();

    SegueEditorModel& m_model;
    SeguePreviewEngine& m_engine;
    SegueLaneCaption* m_first;
    SegueLaneCaption* m_second;
    SegueLaneCaption* m_third;
    QLabel* m_dot;
    QLabel* m_status;
};

} // namespace kestovane
