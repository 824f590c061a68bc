#pragma once

#include "settings/DocsAPIResponse.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

namespace kestovane {

// The Help page's pure functions: which article is shown, and the dark styled HTML document of
// one article. Any thread.
namespace DocsDocument {

// The article to show: the first one when nothing is selected; else the one with the selected id,
// or none when no article has it.
std::optional<DocsArticle> selectedDocsArticle(const QList<DocsArticle>& articles, const std::optional<QString>& selectedID);

// The whole document: head with the style sheet, the article card (eyebrow, title, summary, the
// "Updated" line) and the body, converted from Markdown unless the article's format is "html".
// Every text but an HTML body is escaped. An HTML body is inserted as it is: the view that shows
// it runs no script and reads no resource.
QString renderDocsHTML(const DocsArticle& article, const QLocale& locale = QLocale());

// The text after "Updated ": an ISO 8601 date-time with a time zone (with or without fractional
// seconds) as the locale's medium date with the month abbreviated ("May 28, 2026" in en_US), in the
// local time zone; "" for an absent or empty text; any other text unchanged.
QString formatDocsUpdatedDate(const std::optional<QString>& updatedAt, const QLocale& locale = QLocale());

// The style sheet of the document.
const QString& docsStyleSheet();

} // namespace DocsDocument

} // namespace kestovane
