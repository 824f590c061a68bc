#pragma once

#include <QStringView>

#include <mutex>

namespace kestovane {

// The capture gains of the engine's three players (deck A, deck B, the overlay), shared with the
// threads that hand program audio to its consumers. Created with the engine and never replaced;
// only the engine writes the gains (main thread), readers may be on any thread except the
// real-time audio thread (they take a lock).
class ProgramCaptureState {
public:
    struct Gains {
        float deckA = 1.0f;
        float deckB = 1.0f;
        float overlay = 1.0f;
    };

    Gains gains() const;
    void setGains(Gains gains);

    // The gain for a deck label: "B" is deck B; "Overlay" and "O" the overlay; any other label
    // deck A.
    float gain(QStringView deckLabel) const;

private:
    mutable std::mutex m_lock;
    Gains m_gains;
};

} // namespace kestovane
