/*
 * Keeps one rendered HTML text per article id and renders again when the stored record differs
 * from the given one.
 */
#include "settings/DocsDocumentCache.h"

#include "settings/DocsDocument.h"

#include <QSet>

namespace kestovane {

const QString& DocsDocumentCache::documentFor(const DocsArticle& article)
{
    Rendered& rendered = m_documents[article.id];
    if (rendered.html.isEmpty() || !(rendered.article == article)) {
        rendered.article = article;
        rendered.html = DocsDocument::renderDocsHTML(article, m_locale);
        ++m_renderCount;
    }
    // The reference points into the hash: copy the text before a call that adds or removes
    // entries.
    return rendered.html;
}

void DocsDocumentCache::keepOnly(const QList<DocsArticle>& articles)
{
    QSet<QString> listed;
    for (const DocsArticle& article : articles) {
        listed.insert(article.id);
    }
    m_documents.removeIf([&](const auto& entry) { return !listed.contains(entry.key()); });
}

} // namespace kestovane
