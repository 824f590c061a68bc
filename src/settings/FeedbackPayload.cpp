/*
 * Builds the feedback record from the user's text, encodes it as JSON and lists the categories on
 * offer; make rejects a blank message, and encoded writes the record's fields as they stand.
 */
#include "settings/FeedbackPayload.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kestovane {

std::optional<FeedbackPayload> FeedbackPayload::make(const QString& message, const QString& category)
{
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    FeedbackPayload payload;
    payload.message = trimmed;
    // Not checked against feedbackCategories.
    payload.category = category;
    return payload;
}

QByteArray FeedbackPayload::encoded() const
{
    // QJsonObject sorts its members by key, so the order written here is not the order sent.
    const QJsonObject object{
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), email},
        {QStringLiteral("message"), message},
        {QStringLiteral("category"), category},
        {QStringLiteral("source"), source},
        {QStringLiteral("app_version"), appVersion},
        {QStringLiteral("platform"), platform},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QList<FeedbackCategory> feedbackCategories()
{
    // Label and value may differ: "Feature" sends "Feature Request".
    return {
        {QStringLiteral("General"), QStringLiteral("General")},
        {QStringLiteral("Bug"), QStringLiteral("Bug")},
        {QStringLiteral("Feature"), QStringLiteral("Feature Request")},
        {QStringLiteral("Audio"), QStringLiteral("Audio/Recording")},
        {QStringLiteral("Broadcasting"), QStringLiteral("Broadcasting")},
    };
}

} // namespace kestovane
