#pragma once

#include <QObject>

#include <functional>

namespace kestovane {

class ImagingManager;
class MusicLibraryManager;

// The start-up run: the library check, then the hand-over to the main content. Main thread only.
class StartupSequence : public QObject {
    Q_OBJECT
public:
    StartupSequence(MusicLibraryManager& music, ImagingManager& imaging, QObject* parent = nullptr);
    ~StartupSequence() override;

    bool didRunStartupLibraryCheck() const { return m_didRunStartupLibraryCheck; }
    void setDidRunStartupLibraryCheck(bool value) { m_didRunStartupLibraryCheck = value; }

    // Runs the sequence and calls `completion` once at its end.
    void run(std::function<void()> completion);

private:
    MusicLibraryManager& m_music;
    ImagingManager& m_imaging;
    bool m_didRunStartupLibraryCheck = false;
};

} // namespace kestovane
