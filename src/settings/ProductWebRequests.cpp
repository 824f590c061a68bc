/*
 * Runs the feedback, documentation and changelog requests and keeps the state that the pages read.
 * Each request follows the same path: a start method sends it, a finish method turns the answer
 * into members, and a change signal tells the pages to read them again. The two GETs share
 * getDecoded, which reduces every kind of failure to an empty optional. Busy flags fall one
 * event-loop turn after the outcome, so a page sees the result first and the end of the wait
 * second. The documentation's flag and article count live in the frame, which must outlive this
 * object.
 */
#include "settings/ProductWebRequests.h"

#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/GuardedGet.h"
#include "platform/foundation/ServiceBaseAddress.h"
#include "settings/FeedbackSender.h"
#include "settings/SettingsWindowModel.h"

#include <QPointer>

#include <algorithm>

namespace kestovane {
namespace {

bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

// The decoded answer of a GET, or nothing for any failure (refused address, no answer, time-out,
// a body beyond the cap, a status outside 200 to 299, a body that does not decode).
template <typename Response>
void getDecoded(const QString& path, qint64 bodyCap, QObject* receiver,
    std::function<void(const std::optional<Response>&)> completion)
{
    GuardedGetRequest request;
    request.url = ProductWebRequests::serviceAddress(path);
    request.timeoutSeconds = ProductWebRequests::kTimeoutSeconds;
    request.maxBodyBytes = bodyCap;
    // The completions passed in this document capture a raw `this`, which is also the receiver.
    // The QPointer check therefore has to come before any call to completion; once the receiver is
    // gone, the answer is dropped.
    guardedGet(request, [receiver = QPointer<QObject>(receiver), completion](const GuardedGetResult& result) {
        if (!receiver) {
            return;
        }
        if (!result.isAnswered() || !isSuccessStatus(result.status)) {
            completion(std::nullopt);
            return;
        }
        completion(Response::decode(result.body));
    });
}

} // namespace

ProductWebRequests::ProductWebRequests(SettingsWindowModel& frame, QList<ChangelogEntry> builtInNotes, QObject* parent)
    : QObject(parent)
    , m_frame(frame)
    , m_sender(new FeedbackSender(this))
    , m_changelogEntries(std::move(builtInNotes))
{
    // Tests the member, since the parameter has already been moved from.
    if (!m_changelogEntries.isEmpty()) {
        m_selectedChangelogVersion = m_changelogEntries.first().version;
    }
}

ProductWebRequests::~ProductWebRequests() = default;

QUrl ProductWebRequests::serviceAddress(const QString& path)
{
    return addressUnder(productWebServiceBaseURL(), path);
}

// --- Feedback ---

void ProductWebRequests::setFeedbackMessage(const QString& message)
{
    // Signals only on a real change, so a field that writes its text back after feedbackChanged
    // does not start a loop.
    if (message != m_feedbackMessage) {
        m_feedbackMessage = message;
        emit feedbackChanged();
    }
}

void ProductWebRequests::setFeedbackCategory(const QString& category)
{
    if (category != m_feedbackCategory) {
        m_feedbackCategory = category;
        emit feedbackChanged();
    }
}

void ProductWebRequests::setFeedbackEmail(const QString& email)
{
    if (email != m_feedbackEmail) {
        m_feedbackEmail = email;
        emit feedbackChanged();
    }
}

bool ProductWebRequests::canSubmitFeedback() const
{
    return !m_isSubmittingFeedback && !m_feedbackMessage.trimmed().isEmpty();
}

std::optional<FeedbackPayload> ProductWebRequests::feedbackPayload() const
{
    // The version is the running build's (the payload's own default), not the newest release the
    // window has heard of: support needs to know what runs.
    std::optional<FeedbackPayload> payload = FeedbackPayload::make(m_feedbackMessage, m_feedbackCategory);
    // The e-mail is optional: a blank one becomes an empty string and does not stop the message.
    if (payload) {
        payload->email = m_feedbackEmail.trimmed();
        payload->source = QStringLiteral("desktop_settings");
    }
    return payload;
}

void ProductWebRequests::submitFeedback()
{
    const std::optional<FeedbackPayload> payload = feedbackPayload();
    // The busy check stands here as well as in canSubmitFeedback, so a caller that skips the
    // latter still cannot start a second send.
    if (!payload || m_isSubmittingFeedback) {
        return;
    }
    // Set before the send, so that the flag is already up whenever the completion runs.
    m_isSubmittingFeedback = true;
    m_feedbackStatusMessage.reset();
    emit feedbackChanged();
    // Keeps the untrimmed text, because finishFeedback compares it with the field as typed. With
    // the trimmed form, a message sent as "Hi " would never match and would stay in the field.
    m_sender->send(*payload, [self = QPointer(this), submitted = m_feedbackMessage](bool delivered) {
        if (self) {
            self->finishFeedback(delivered, submitted);
        }
    });
}

void ProductWebRequests::finishFeedback(bool delivered, const QString& submittedMessage)
{
    if (delivered) {
        // Text typed while the request ran is a new message: only what was sent is cleared.
        if (m_feedbackMessage == submittedMessage) {
            m_feedbackMessage.clear();
        }
        m_feedbackStatusMessage = QString::fromLatin1(kFeedbackSentText);
    } else {
        // The message is left in place, so the user can send it again without retyping.
        m_feedbackStatusMessage = QString::fromLatin1(kFeedbackFailedText);
    }
    emit feedbackChanged();
    // Until this queued call runs, canSubmitFeedback stays false although the outcome is already
    // shown. With `this` as the context object, Qt discards the call if the object is destroyed
    // first.
    QMetaObject::invokeMethod(this, [this] {
        m_isSubmittingFeedback = false;
        emit feedbackChanged();
    }, Qt::QueuedConnection);
}

// --- Documentation ---

void ProductWebRequests::setSelectedDocsArticleID(const std::optional<QString>& id)
{
    if (id != m_selectedDocsArticleID) {
        m_selectedDocsArticleID = id;
        emit docsChanged();
    }
}

bool ProductWebRequests::docsLoading() const
{
    return m_frame.docsLoading();
}

void ProductWebRequests::fetchDocs()
{
    // Only the old error goes; the guides already loaded stay until an answer replaces them. The
    // loading flag is not raised here, though finishDocs lowers it.
    m_docsErrorMessage.reset();
    emit docsChanged();
    getDecoded<DocsAPIResponse>(QStringLiteral("/api/docs"), kDocsBodyCap, this,
        [this](const std::optional<DocsAPIResponse>& response) { finishDocs(response); });
}

void ProductWebRequests::finishDocs(const std::optional<DocsAPIResponse>& response)
{
    if (response) {
        // A decoded answer without guides still counts as a success: it empties the list and the
        // selection.
        QList<DocsArticle> articles = response->allArticles();
        if (articles.size() > kMostDocsArticles) {
            printDiagnosticLine(QStringLiteral("ProductWebRequests: the documentation held %1 guides; only the first %2 are shown")
                                    .arg(articles.size())
                                    .arg(kMostDocsArticles));
            articles.resize(kMostDocsArticles);
        }
        applyDocsArticles(articles);
    } else {
        // The guides and the selection are untouched, so a failed reload shows the error beside
        // the earlier content.
        m_docsErrorMessage = QString::fromLatin1(kDocsFailedText);
        emit docsChanged();
    }
    QMetaObject::invokeMethod(this, [this] {
        m_frame.setDocsLoading(false);
        emit docsChanged();
    }, Qt::QueuedConnection);
}

void ProductWebRequests::applyDocsArticles(const QList<DocsArticle>& articles)
{
    m_docsArticles = articles;
    m_frame.setDocsArticleCount(int(articles.size()));
    // The selection follows the article's id, not its row. With "b" selected, a new list of "b",
    // "c" keeps it, while "c", "d" moves the selection to "c" and an empty list clears it.
    const bool selectionPresent = m_selectedDocsArticleID
        && std::any_of(articles.begin(), articles.end(), [&](const DocsArticle& article) {
               return article.id == *m_selectedDocsArticleID;
           });
    if (!selectionPresent) {
        m_selectedDocsArticleID = articles.isEmpty() ? std::nullopt : std::optional(articles.first().id);
    }
    emit docsChanged();
}

// --- Changelog ---

void ProductWebRequests::setSelectedChangelogVersion(const QString& version)
{
    if (version != m_selectedChangelogVersion) {
        m_selectedChangelogVersion = version;
        emit changelogChanged();
    }
}

void ProductWebRequests::fetchPublishedChangelog()
{
    getDecoded<ChangelogAPIResponse>(QStringLiteral("/api/changelog"), kChangelogBodyCap, this,
        [this](const std::optional<ChangelogAPIResponse>& response) { finishChangelog(response); });
}

void ProductWebRequests::finishChangelog(const std::optional<ChangelogAPIResponse>& response)
{
    QList<ChangelogEntry> kept;
    qsizetype changes = 0;
    // A failed request loops over an empty list and so reaches the closing signal by the same
    // path.
    for (const ChangelogAPIResponse::Entry& entry : response ? response->entries : QList<ChangelogAPIResponse::Entry>()) {
        // Both limits are tested before an entry is taken, so an answer of exactly 500 versions is
        // kept whole and prints nothing.
        if (kept.size() == kMostChangelogEntries) {
            // Each entry becomes widgets: an answer of thousands must not fill the window.
            printDiagnosticLine(QStringLiteral("ProductWebRequests: the changelog held more than %1 entries; only the first %1 are shown")
                                    .arg(kMostChangelogEntries));
            break;
        }
        if (changes == kMostChanges) {
            printDiagnosticLine(QStringLiteral("ProductWebRequests: the changelog held more than %1 lines; only the first %1 are shown")
                                    .arg(kMostChanges));
            break;
        }
        if (std::optional<ChangelogEntry> made = makeChangelogEntry(entry)) {
            // Cuts the version that crosses the total: after 480 lines, a version with 50 keeps
            // its first 20. The check above guarantees room for at least one line, so a kept
            // version is never left empty.
            made->changes = made->changes.mid(0, kMostChanges - changes);
            changes += made->changes.size();
            kept.append(std::move(*made));
        }
    }
    // With nothing usable, the notes already shown, built-in or published, stay in place.
    if (!kept.isEmpty()) {
        applyPublishedChangelog(kept);
    }
    // Comes after the entries are applied, so a listener finds the final list.
    emit changelogFetchEnded();
}

std::optional<ChangelogEntry> ProductWebRequests::makeChangelogEntry(const ChangelogAPIResponse::Entry& entry)
{
    ChangelogEntry made;
    made.version = entry.version.trimmed();
    // Missing bullets act as an empty list, which makes the entry unusable below. Blank bullets
    // are skipped and do not count towards the limit.
    for (const QString& bullet : entry.bullets.value_or(QStringList())) {
        if (made.changes.size() == kMostChangesPerVersion) {
            printDiagnosticLine(QStringLiteral("ProductWebRequests: a version of the changelog held more than %1 lines; only the first %1 are shown")
                                    .arg(kMostChangesPerVersion));
            break;
        }
        if (const QString line = bullet.trimmed(); !line.isEmpty()) {
            made.changes.append(line);
        }
    }
    if (made.version.isEmpty() || made.changes.isEmpty()) {
        return std::nullopt;
    }
    // The first date present wins: the release date, then the update date, then the fixed words.
    // Only an absent value falls through; an empty string is kept.
    made.date = entry.releaseDate.value_or(entry.updatedAt.value_or(QStringLiteral("Published Release")));
    return made;
}

void ProductWebRequests::applyPublishedChangelog(const QList<ChangelogEntry>& entries)
{
    m_changelogEntries = entries;
    // A version the user picked from the built-in notes stays selected if the published list has
    // it too; otherwise the first published one is taken. An empty list leaves the selected
    // version as it was.
    const bool selectionKept = std::any_of(entries.begin(), entries.end(),
        [&](const ChangelogEntry& entry) { return entry.version == m_selectedChangelogVersion; });
    if (!selectionKept && !entries.isEmpty()) {
        m_selectedChangelogVersion = entries.first().version;
    }
    emit changelogChanged();
}

} // namespace kestovane
