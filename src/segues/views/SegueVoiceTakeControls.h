#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kestovane {

class SegueEditorModel;
class SegueVoiceTake;

// The voice-take control of the segue editor's footer: the elapsed time in red while recording
// (else "Record VT") over the take's status line, and the Record/Stop button. Main thread only.
class SegueVoiceTakeControls final : public QWidget {
    Q_OBJECT
public:
    static constexpr int statusWidth = 190;

    SegueVoiceTakeControls(SegueEditorModel& model, SegueVoiceTake& take, QWidget* parent = nullptr);

    QLabel& captionLabel() const { return *m_caption; }
    QLabel& statusLabel() const { return *m_status; }
    QPushButton& button() const { return *m_button; }

    void refresh();

private:
    SegueEditorModel& m_model;
    SegueVoiceTake& m_take;
    QLabel* m_caption = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_button = nullptr;
};

} // namespace kestovane
