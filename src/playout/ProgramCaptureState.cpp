#include "playout/ProgramCaptureState.h"

namespace kestovane {

ProgramCaptureState::Gains ProgramCaptureState::gains() const
{
    std::lock_guard guard(m_lock);
    return m_gains;
}

void ProgramCaptureState::setGains(Gains gains)
{
    std::lock_guard guard(m_lock);
    m_gains = gains;
}

float ProgramCaptureState::gain(QStringView deckLabel) const
{
    std::lock_guard guard(m_lock);
    if (deckLabel == u"B") {
        return m_gains.deckB;
    }
    if (deckLabel == u"Overlay" || deckLabel == u"O") {
        return m_gains.overlay;
    }
    return m_gains.deckA;
}

} // namespace kestovane
