#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestovane {

class SegueDuckingBlock;
class SegueEditorModel;
class SegueFadeRow;
class SegueGainCard;
class SegueValueSlider;

// The segue editor's control panel under the timeline: the mode ("Transition" or "Overlay") and
// the controls of that mode.
// - Transition: ducking under an attached third item (only when there is one), the two gain
//   cards, the trim hint with "Clear Selection", and the fade rows of A and B.
// - Overlay: the gain cards of the item on top and the one beneath, where the overlay starts
//   with its slider, ducking of the song beneath, and a note on what saving does.
// The controls only write the model, which holds every value to its range. Main thread only.
class SegueModeSection final : public QWidget {
    Q_OBJECT
public:
    explicit SegueModeSection(SegueEditorModel& model, QWidget* parent = nullptr);

    // The general hint, or which trim the grips are editing.
    static QString trimHintText(const SegueEditorModel& model);
    static QString overlayNoteText(const SegueEditorModel& model);
    static void clearTrimSelection(SegueEditorModel& model);

    QPushButton& transitionButton() const { return *m_transitionButton; }
    QPushButton& overlayButton() const { return *m_overlayButton; }
    SegueDuckingBlock& transitionDucking() const { return *m_transitionDucking; }
    SegueDuckingBlock& overlayDucking() const { return *m_overlayDucking; }
    SegueGainCard& firstGainCard() const { return *m_firstGain; }
    SegueGainCard& secondGainCard() const { return *m_secondGain; }
    QLabel& overlayStartLabel() const { return *m_overlayStart; }
    SegueValueSlider& overlayStartSlider() const { return *m_overlayStartSlider; }
    QLabel& overlayNoteLabel() const { return *m_overlayNote; }
    QLabel& trimHintLabel() const { return *m_trimHint; }
    QPushButton& clearSelectionButton() const { return *m_clearSelection; }
    SegueFadeRow& fadeOutRow() const { return *m_fadeOut; }
    SegueFadeRow& fadeInRow() const { return *m_fadeIn; }

    void refresh();

private:
    QWidget* makeModePicker();
    QWidget* makeOverlayStart();
    QWidget* makeTrimHint();

    SegueEditorModel& m_model;
    QPushButton* m_transitionButton = nullptr;
    QPushButton* m_overlayButton = nullptr;
    SegueDuckingBlock* m_transitionDucking = nullptr;
    SegueGainCard* m_firstGain = nullptr;
    SegueGainCard* m_secondGain = nullptr;
    QWidget* m_overlayControls = nullptr;
    QLabel* m_overlayStart = nullptr;
    SegueValueSlider* m_overlayStartSlider = nullptr;
    SegueDuckingBlock* m_overlayDucking = nullptr;
    QLabel* m_overlayNote = nullptr;
    QWidget* m_transitionControls = nullptr;
    QLabel* m_trimHint = nullptr;
    QPushButton* m_clearSelection = nullptr;
    SegueFadeRow* m_fadeOut = nullptr;
    SegueFadeRow* m_fadeIn = nullptr;
};

} // namespace kestovane
