#pragma once

#include "settings/ChangelogAPIResponse.h"
#include "settings/ChangelogEntry.h"
#include "settings/DocsAPIResponse.h"
#include "settings/FeedbackPayload.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestovane {

class FeedbackSender;
class SettingsWindowModel;

// The settings window's three requests to the product's web service and the page state they write:
// the feedback the Feedback page posts, the guides of the Help page and the published changelog of
// the About page. Each request is made once, never retried, and ends with an outcome: the
// feedback by FeedbackSender (60 s), the two GETs through the guarded GET (https or loopback http,
// same-origin redirects, a body cap, a time-out on the Clock), so no request leaves a page
// waiting for ever. The busy flags (`isSubmittingFeedback`, the frame's `docsLoading`) are
// cleared by a queued call after the outcome is written. Texts from the service are shown as
// plain text wherever they appear. Main thread only.
class ProductWebRequests : public QObject {
    Q_OBJECT
public:
    static constexpr double kTimeoutSeconds = 30;
    static constexpr qint64 kDocsBodyCap = 8 * 1024 * 1024;
    static constexpr qint64 kChangelogBodyCap = 1024 * 1024;
    // What the About page and the Help page show of an answer at most: versions, lines of one
    // version, lines of all versions together, guides. An answer with more is cut there (and a line
    // says so), so no answer under its body cap can fill the window with rows.
    static constexpr qsizetype kMostChangelogEntries = 500;
    static constexpr qsizetype kMostChangesPerVersion = 50;
    static constexpr qsizetype kMostChanges = 500;
    static constexpr qsizetype kMostDocsArticles = 500;
    static constexpr char kFeedbackSentText[] = "Feedback sent. Thanks.";
    static constexpr char kFeedbackFailedText[] = "Could not send feedback right now. Please try again.";
    static constexpr char kDocsFailedText[] = "Could not load docs right now. Please try again.";

    // `builtInNotes` are shown until the published changelog arrives; its first version is
    // selected at the start.
    ProductWebRequests(SettingsWindowModel& frame, QList<ChangelogEntry> builtInNotes, QObject* parent = nullptr);
    ~ProductWebRequests() override;

    FeedbackSender& feedbackSender() const { return *m_sender; }
    // The address of a request: the service's base address with `path` under it.
    static QUrl serviceAddress(const QString& path);

    // --- Feedback ---
    const QString& feedbackMessage() const { return m_feedbackMessage; }
    void setFeedbackMessage(const QString& message);
    // The stored value of the category ("Feature Request"), not its title.
    const QString& feedbackCategory() const { return m_feedbackCategory; }
    void setFeedbackCategory(const QString& category);
    const QString& feedbackEmail() const { return m_feedbackEmail; }
    void setFeedbackEmail(const QString& email);
    bool isSubmittingFeedback() const { return m_isSubmittingFeedback; }
    const std::optional<QString>& feedbackStatusMessage() const { return m_feedbackStatusMessage; }
    // Not while sending, and not for a message of white space only.
    bool canSubmitFeedback() const;
    // The record `submitFeedback` sends now: trimmed message and e-mail, the category, the running
    // build's version; nothing for a blank message.
    std::optional<FeedbackPayload> feedbackPayload() const;
    // Sends the message; ignored for a blank one. The previous outcome line goes at once.
    void submitFeedback();

    // --- Documentation ---
    const QList<DocsArticle>& docsArticles() const { return m_docsArticles; }
    const std::optional<QString>& selectedDocsArticleID() const { return m_selectedDocsArticleID; }
    void setSelectedDocsArticleID(const std::optional<QString>& id);
    const std::optional<QString>& docsErrorMessage() const { return m_docsErrorMessage; }
    bool docsLoading() const;
    // The documentation request, as the frame's loadDocs starts it. Requests that overlap each
    // apply their own outcome as it arrives, and the first to end clears the frame's loading flag.
    void fetchDocs();
    void applyDocsArticles(const QList<DocsArticle>& articles);

    // --- Changelog ---
    const QList<ChangelogEntry>& changelogEntries() const { return m_changelogEntries; }
    const QString& selectedChangelogVersion() const { return m_selectedChangelogVersion; }
    void setSelectedChangelogVersion(const QString& version);
    // Every failure is silent: what the card shows stays.
    void fetchPublishedChangelog();
    static std::optional<ChangelogEntry> makeChangelogEntry(const ChangelogAPIResponse::Entry& entry);
    void applyPublishedChangelog(const QList<ChangelogEntry>& entries);

signals:
    void feedbackChanged();
    void docsChanged();
    void changelogChanged();
    // A changelog request ended, whatever its outcome.
    void changelogFetchEnded();

private:
    void finishFeedback(bool delivered, const QString& submittedMessage);
    void finishDocs(const std::optional<DocsAPIResponse>& response);
    void finishChangelog(const std::optional<ChangelogAPIResponse>& response);

    SettingsWindowModel& m_frame;
    FeedbackSender* m_sender = nullptr;

    QString m_feedbackMessage;
    QString m_feedbackCategory = QStringLiteral("General");
    QString m_feedbackEmail;
    bool m_isSubmittingFeedback = false;
    std::optional<QString> m_feedbackStatusMessage;

    QList<DocsArticle> m_docsArticles;
    std::optional<QString> m_selectedDocsArticleID;
    std::optional<QString> m_docsErrorMessage;

    QList<ChangelogEntry> m_changelogEntries;
    QString m_selectedChangelogVersion;
};

} // namespace kestovane
