#pragma once

#include "app/TrackAnnouncer.h"
#include "onboarding/views/SimpleFeedbackSheet.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace kestovane {

class ContentView;
class FeedbackSender;
class KestovaneApp;
class Notification;

// The main window's content once start-up has finished. It answers the app-wide requests meant
// for the main window: the feedback sheet and the missing-track alert.
class MainAppView : public QWidget {
    Q_OBJECT
public:
    // A null speaker speaks through the system's speech engine.
    explicit MainAppView(KestovaneApp& app, std::unique_ptr<Speaker> speaker = nullptr, QWidget* parent = nullptr);
    ~MainAppView() override;

    ContentView* contentView() const { return m_contentView; }
    // The feedback sheet while it is open.
    SimpleFeedbackSheet* feedbackSheet() const { return m_feedbackSheet; }

private:
    void showFeedbackSheet();
    void handleMissingMediaNotification(const Notification& notification);

    // Outlives the sheets it serves: closing a sheet does not cancel its request.
    FeedbackSender* m_feedbackSender = nullptr;
    QPointer<SimpleFeedbackSheet> m_feedbackSheet;
    TrackAnnouncer* m_announcer = nullptr;
    ContentView* m_contentView = nullptr;
};

} // namespace kestovane
