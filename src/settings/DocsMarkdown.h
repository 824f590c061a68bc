#pragma once

#include <QString>
#include <QStringList>

namespace kestovane {

// The small, line-based Markdown of the published guides, turned into an HTML fragment: three
// heading levels, block quotes, bullet and numbered lists, fenced code blocks, horizontal rules
// and paragraphs, and inside them code spans, links, strong and emphasised text. Everything else
// is paragraph text, HTML-escaped. Pure functions; they never fail. Any thread.
namespace DocsMarkdown {

// The five characters & < > " ' as entities, ampersands first so that none is escaped twice.
QString htmlEscaped(const QString& text);

QString markdownToHTML(const QString& markdown);

// Escapes the text, then marks code spans, links, strong and emphasised text. Code spans and link
// addresses are set aside before the emphasis rules run, so an address with underscores or
// asterisks stays the address; a link's text still takes emphasis.
QString applyInlineMarkdown(const QString& text);

// Each closes the block being collected, if any, appends its HTML to `blocks` and empties `lines`
// (or both item lists).
void flushParagraph(QStringList& lines, QStringList& blocks);
void flushLists(QStringList& bulletItems, QStringList& numberedItems, QStringList& blocks);
void flushCodeBlock(QStringList& codeLines, QStringList& blocks);

} // namespace DocsMarkdown

} // namespace kestovane
