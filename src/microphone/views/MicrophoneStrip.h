#pragma once

#include "microphone/views/MicEditorView.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QPushButton;

namespace kestovane {

class AudioSettings;
class MicrophoneService;
class MicEditorView;
class MicrophoneStripRow;

// The microphone bar of the studio screen: a row for the main microphone and, during a double
// show, one for the second, with "Mic Editor" and "Mute All" on the first row. It holds no audio
// state: it shows the service and the settings and writes the settings, to which the service
// answers. Every change of either shows at once. Main thread only.
class MicrophoneStrip final : public QWidget {
    Q_OBJECT
public:
    MicrophoneStrip(MicrophoneService& service, AudioSettings& settings, QWidget* parent = nullptr);

    MicrophoneStripRow& firstRow() const { return *m_first; }
    MicrophoneStripRow& secondRow() const { return *m_second; }
    bool showsSecondRow() const;
    QPushButton& micEditorButton() const { return *m_micEditor; }
    QPushButton& muteAllButton() const { return *m_muteAll; }

    // True when the main microphone is muted and so is the second one, or there is no double show.
    bool allMicsMuted() const;
    void toggleAllMicsMute();

    // "Mic Editor": opens the editor sheet over the strip's window (one at a time).
    void openMicEditor();
    MicEditorView* micEditor() const { return m_micEditorSheet; }

    // Tighter rows for a short screen; the strip shows the same.
    void setCompact(bool compact);

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    MicrophoneService& m_service;
    AudioSettings& m_settings;
    MicrophoneStripRow* m_first;
    MicrophoneStripRow* m_second;
    QFrame* m_rowDivider;
    QPushButton* m_micEditor;
    QPushButton* m_muteAll;
    QPointer<MicEditorView> m_micEditorSheet;
};

} // namespace kestovane
