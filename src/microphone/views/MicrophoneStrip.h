#pragma once

#include <QWidget>

#include <functional>

class QFrame;
class QPushButton;

namespace kestovane {

class AudioSettings;
class MicrophoneService;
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

    // What "Mic Editor" opens.
    void setMicEditorOpener(std::function<void()> opener) { m_openMicEditor = std::move(opener); }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void refresh();

private:
    void refreshOnEveryChange(QObject* model);

    MicrophoneService& m_service;
    AudioSettings& m_settings;
    MicrophoneStripRow* m_first;
    MicrophoneStripRow* m_second;
    QFrame* m_rowDivider;
    QPushButton* m_micEditor;
    QPushButton* m_muteAll;
    std::function<void()> m_openMicEditor;
};

} // namespace kestovane
