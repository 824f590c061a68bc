/*
 * Hosts the studio's content on a dark background and turns application-wide notifications into
 * sheets, alerts and library scans. The constructor subscribes to the notifications and to one
 * preference, and the handlers do the rest. What a scan imports comes back as a signal and is
 * shown as an alert. The two sheets are given the top-level window rather than this view, so the
 * view keeps hold of them, to open one of each at a time and to delete them when it goes.
 */
#include "app/views/MainAppView.h"

#include "app/AutomaticLibraryScan.h"
#include "app/KestovaneApp.h"
#include "app/views/ContentView.h"
#include "app/MainWindowAlerts.h"
#include "app/TrackAnnouncer.h"
#include "settings/FeedbackSender.h"
#include "onboarding/views/SimpleFeedbackSheet.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/AlertService.h"

#include <QVBoxLayout>

namespace kestovane {

// The announcer takes over the given speaker; null makes it use the system's speaker.
MainAppView::MainAppView(KestovaneApp& app, std::unique_ptr<Speaker> speaker, QWidget* parent, ContentView::Making making)
    : QWidget(parent)
    , m_feedbackSender(new FeedbackSender(this))
    , m_app(app)
    , m_announcer(new TrackAnnouncer(app.playoutEngine(), speaker ? std::move(speaker) : makeSystemSpeaker(), this))
    , m_libraryScan(new AutomaticLibraryScan(app.libraryManager(), app.imagingManager(), this))
{
    // Without the fill the window colour set below would not be painted. Children with no window
    // colour of their own inherit it.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.078f, 0.085f, 0.098f));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_contentView = new ContentView(app, this, making);
    layout->addWidget(m_contentView);

    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.observe(NotificationName::feedbackRequested, this, [this](const Notification&) { showFeedbackSheet(); });
    center.observe(NotificationName::voiceTrackSheetRequested, this, [this](const Notification&) { showVoiceTrackSheet(); });
    center.observe(NotificationName::missingMediaItemDetected, this,
        [this](const Notification& notification) { handleMissingMediaNotification(notification); });
    center.observe(NotificationName::scanForNewTracksRequested, this,
        [this](const Notification&) { m_libraryScan->runAutomaticLibraryScan(true, false); });
    // A change of the folders, a change of the preference below and each show of the view end in
    // this same call, so it has to bear being repeated.
    center.observe(NotificationName::libraryFoldersDidChange, this,
        [this](const Notification&) { m_libraryScan->configureLibraryFolderWatching(); });
    UserDefaults::standard().observe(QStringLiteral("libraryAutoWatchEnabled"), this,
        [this] { m_libraryScan->configureLibraryFolderWatching(); });
    connect(m_libraryScan, &AutomaticLibraryScan::libraryImportAlert, this, &MainAppView::showLibraryImportAlert);
}

void MainAppView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends this event on every show, a restore from minimised included, not just the first.
    m_libraryScan->configureLibraryFolderWatching();
}

void MainAppView::showLibraryImportAlert(qint64 songsAdded, qint64 imagingAdded)
{
    // The alert has a single button, so its answer is ignored.
    AlertService::shared().present({QStringLiteral("Library Updated"), libraryImportMessage(songsAdded, imagingAdded),
                                       {QStringLiteral("OK")}, AlertStyle::informational, QStringLiteral("libraryImport")},
        window(), [](int) {});
}

MainAppView::~MainAppView()
{
    // The sheets must go before this view's children: the feedback sheet was given a reference to
    // m_feedbackSender, which Qt deletes after this body has run. Deleting null does nothing, so
    // sheets never opened need no test.
    delete m_feedbackSheet;
    delete m_voiceTrackSheet;
}

void MainAppView::showVoiceTrackSheet()
{
    // A repeated request brings the open sheet forward, keeping what the operator has done in it.
    if (m_voiceTrackSheet) {
        m_voiceTrackSheet->raise();
        return;
    }
    // The sheet works on the application's own services through their addresses, so the
    // application must outlive it.
    VoiceTrackSheet::Services services{&m_app.playoutEngine(), &m_app.voiceTrackManager(), &m_app.voiceTrackRecorder(),
        &m_app.microphoneService(), &m_app.audioSettings(), AudioPreviewSeam::of(&m_app.previewer())};
    m_voiceTrackSheet = new VoiceTrackSheet(std::move(services), window());
    // Closing destroys the sheet, so the next request builds a fresh one.
    m_voiceTrackSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_voiceTrackSheet->open();
}

void MainAppView::showFeedbackSheet()
{
    if (m_feedbackSheet) {
        m_feedbackSheet->raise();
        return;
    }
    m_feedbackSheet = new SimpleFeedbackSheet(*m_feedbackSender, window());
    m_feedbackSheet->setAttribute(Qt::WA_DeleteOnClose);
    m_feedbackSheet->open();
}

void MainAppView::handleMissingMediaNotification(const Notification& notification)
{
    const QVariant title = notification.userInfo().value(QStringLiteral("title"));
    const QVariant path = notification.userInfo().value(QStringLiteral("path"));
    // The type is tested because toString would convert other values: a title sent as the number 7
    // shows as "Missing track", not "7". An absent title does the same, and an absent or
    // non-string path becomes empty.
    const QString shownTitle = title.typeId() == QMetaType::QString ? title.toString() : QStringLiteral("Missing track");
    const QString shownPath = path.typeId() == QMetaType::QString ? path.toString() : QString();
    // A newer missing track replaces the alert of the one before.
    AlertService::shared().present({QStringLiteral("Track Missing"), missingMediaMessage(shownTitle, shownPath),
                                       {QStringLiteral("OK")}, AlertStyle::informational, QStringLiteral("missingMedia")},
        window(), [](int) {});
}

} // namespace kestovane
