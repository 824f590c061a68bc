/*
 * Decodes the documentation answer. One field table, built on first use, describes an article, and
 * decode() applies it to both lists, so they follow the same required and optional keys.
 * allArticles() then joins the lists for readers that make no difference between them.
 */
#include "settings/DocsAPIResponse.h"

namespace kestovane {

const RecordFields<DocsArticle>& DocsArticle::fields()
{
    static const RecordFields<DocsArticle> fields = RecordFields<DocsArticle>()
        .required("id", &DocsArticle::id)
        .required("slug", &DocsArticle::slug)
        .required("title", &DocsArticle::title)
        .optional("summary", &DocsArticle::summary)
        .required("content", &DocsArticle::content)
        .required("content_format", &DocsArticle::contentFormat)
        .optional("section_type", &DocsArticle::sectionType)
        .optional("category", &DocsArticle::category)
        .optional("nav_label", &DocsArticle::navLabel)
        .optional("badge_label", &DocsArticle::badgeLabel)
        .optional("updated_at", &DocsArticle::updatedAt);
    return fields;
}

std::optional<DocsAPIResponse> DocsAPIResponse::decode(QByteArray body)
{
    return decodeRecordText(std::move(body), [](JsonReader& reader) {
        const RecordFields<DocsArticle>& article = DocsArticle::fields();
        DocsAPIResponse response;
        response.articles = reader.requiredRecords(QStringLiteral("articles"), article);
        // A missing "documentation" leaves the optional empty instead of failing the answer;
        // allArticles() then counts it as an empty list.
        response.documentation = reader.optionalRecords(QStringLiteral("documentation"), article);
        return response;
    });
}

QList<DocsArticle> DocsAPIResponse::allArticles() const
{
    return articles + documentation.value_or(QList<DocsArticle>());
}

} // namespace kestovane
