#pragma once

#include "app/TrackAnnouncer.h"
#include "app/views/ContentView.h"
#include "onboarding/views/SimpleFeedbackSheet.h"
#include "recording/views/VoiceTrackSheet.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kestovane {

class AutomaticLibraryScan;
class FeedbackSender;
class KestovaneApp;
class Notification;

// The main window's content once start-up has finished. It answers the app-wide requests meant
// for the main window: the feedback sheet, the missing-track alert and the scan for new tracks;
// it watches the library folders while "libraryAutoWatchEnabled" is on.
class MainAppView : public QWidget {
    Q_OBJECT
public:
    // A null speaker speaks through the system's speech engine. Made in passes, its content view
    // makes its panes on the passes that follow (see ContentView).
    explicit MainAppView(KestovaneApp& app, std::unique_ptr<Speaker> speaker = nullptr, QWidget* parent = nullptr,
        ContentView::Making making = ContentView::Making::whole);
    ~MainAppView() override;

    ContentView* contentView() const { return m_contentView; }
    // The feedback sheet while it is open.
    SimpleFeedbackSheet* feedbackSheet() const { return m_feedbackSheet; }
    // The voice-track sheet while it is open.
    VoiceTrackSheet* voiceTrackSheet() const { return m_voiceTrackSheet; }
    AutomaticLibraryScan& libraryScan() const { return *m_libraryScan; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showFeedbackSheet();
    void showVoiceTrackSheet();
    void handleMissingMediaNotification(const Notification& notification);
    void showLibraryImportAlert(qint64 songsAdded, qint64 imagingAdded);

    // Outlives the sheets it serves: closing a sheet does not cancel its request.
    FeedbackSender* m_feedbackSender = nullptr;
    QPointer<SimpleFeedbackSheet> m_feedbackSheet;
    QPointer<VoiceTrackSheet> m_voiceTrackSheet;
    KestovaneApp& m_app;
    TrackAnnouncer* m_announcer = nullptr;
    ContentView* m_contentView = nullptr;
    AutomaticLibraryScan* m_libraryScan = nullptr;
};

} // namespace kestovane
