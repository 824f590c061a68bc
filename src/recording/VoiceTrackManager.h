#pragma once

#include "playout/VoiceTrackItem.h"

#include <QList>
#include <QObject>

namespace kestovane {

// The voice-track library.
//
// This form starts empty and loads nothing; the library file arrives with the voice-track work.
//
// Main thread only.
class VoiceTrackManager : public QObject {
    Q_OBJECT
public:
    explicit VoiceTrackManager(QObject* parent = nullptr);
    ~VoiceTrackManager() override;

    const QList<VoiceTrackItem>& items() const { return m_items; }
    // Reads the library file at once.
    void load() { m_isLoaded = true; }
    bool isLoaded() const { return m_isLoaded; }

private:
    QList<VoiceTrackItem> m_items;
    bool m_isLoaded = false;
};

} // namespace kestovane
