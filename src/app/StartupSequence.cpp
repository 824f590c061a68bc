#include "app/StartupSequence.h"

#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"

namespace kestovane {

StartupSequence::StartupSequence(MusicLibraryManager& music, ImagingManager& imaging, QObject* parent)
    : QObject(parent)
    , m_music(music)
    , m_imaging(imaging)
{
}

StartupSequence::~StartupSequence() = default;

void StartupSequence::run(std::function<void()> completion)
{
    m_didRunStartupLibraryCheck = true;
    completion();
}

} // namespace kestovane
