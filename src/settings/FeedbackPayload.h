#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestovane {

// The feedback record sent to the product's web service: seven text members, always present.
struct FeedbackPayload {
    QString name = QStringLiteral("Kestovane Desktop User");
    QString email;
    QString message;
    QString category = QStringLiteral("General");
    QString source = QStringLiteral("desktop_app");
    QString appVersion = QStringLiteral(KESTOVANE_VERSION);
    QString platform = QStringLiteral("Linux");

    // The record for this message and category; nothing when the message is only white space.
    static std::optional<FeedbackPayload> make(const QString& message, const QString& category);
    // Compact JSON.
    QByteArray encoded() const;
};

// The sheet's categories: the label shown and the value sent, in the order offered.
struct FeedbackCategory {
    QString label;
    QString value;
};
QList<FeedbackCategory> feedbackCategories();

} // namespace kestovane
