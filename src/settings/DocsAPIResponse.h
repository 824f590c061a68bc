#pragma once

#include "platform/foundation/RecordFields.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kestovane {

// One published guide of the product's web service. Every text comes from outside: shown as
// plain text, or rendered as a document that can run nothing.
struct DocsArticle {
    QString id;
    QString slug;
    QString title;
    std::optional<QString> summary;
    QString content;
    QString contentFormat;
    std::optional<QString> sectionType;
    std::optional<QString> category;
    std::optional<QString> navLabel;
    std::optional<QString> badgeLabel;
    std::optional<QString> updatedAt;

    static const RecordFields<DocsArticle>& fields();
    bool operator==(const DocsArticle&) const = default;
};

// The answer of "/api/docs": "articles" (required) and "documentation" (optional). Unknown keys
// are ignored; a missing required key or a value of the wrong kind anywhere fails the whole answer.
struct DocsAPIResponse {
    QList<DocsArticle> articles;
    std::optional<QList<DocsArticle>> documentation;

    static std::optional<DocsAPIResponse> decode(QByteArray body);
    // "articles" followed by "documentation", in the order sent.
    QList<DocsArticle> allArticles() const;
};

} // namespace kestovane
