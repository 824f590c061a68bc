#pragma once

#include <QObject>
#include <QPointer>

namespace kestovane {

class BroadcastService;

// The program recorder.
//
// This form keeps the streaming service that the first-show wiring gives it; recording arrives
// with the recording work.
//
// Main thread only.
class RecordingService : public QObject {
    Q_OBJECT
public:
    explicit RecordingService(QObject* parent = nullptr);
    ~RecordingService() override;

    BroadcastService* broadcastService() const;
    void setBroadcastService(BroadcastService* service);
    // Throws a recording in progress away instead of saving it (wipe). Nothing records yet.
    virtual void discardRecording() {}

signals:
    void broadcastServiceChanged();

private:
    QPointer<BroadcastService> m_broadcastService;
};

} // namespace kestovane
