#pragma once

#include "settings/DocsAPIResponse.h"

#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>

namespace kestovane {

// The Help page's rendered documents, one per article id, made again only when that article's
// record changes (a Refresh that brings new content). Switching between guides converts nothing
// twice. Main thread only.
class DocsDocumentCache {
public:
    explicit DocsDocumentCache(QLocale locale = QLocale()) : m_locale(std::move(locale)) {}

    const QString& documentFor(const DocsArticle& article);
    // Forgets the documents of articles no longer listed.
    void keepOnly(const QList<DocsArticle>& articles);
    // How many documents were rendered (for tests).
    int renderCount() const { return m_renderCount; }

private:
    struct Rendered {
        DocsArticle article;
        QString html;
    };

    QLocale m_locale;
    QHash<QString, Rendered> m_documents;
    int m_renderCount = 0;
};

} // namespace kestovane
