/*
 * Turns Markdown into an HTML fragment in one pass over the lines. markdownToHTML sorts each line
 * by its opening characters into one of the collectors (paragraph, bullets, numbered, code) or
 * writes a one-line block at once; the flush functions turn a collector into HTML, append it to
 * the shared block list and empty it. Text outside code blocks goes through applyInlineMarkdown,
 * which escapes it before it adds tags of its own. At most one of the paragraph and list
 * collectors holds lines at a time, so blocks come out in the order of the source.
 */
#include "settings/DocsMarkdown.h"

#include <QRegularExpression>

namespace kestovane::DocsMarkdown {
namespace {

// Where set-aside HTML (a code span, a link's opening tag) waits while the emphasis rules run:
// two private-use characters around its number. The same characters in the text itself are
// written as entities first, so no text can pose as a slot.
constexpr QChar kSlotOpen(0xE000);
constexpr QChar kSlotClose(0xE001);

// Slot 12 reads open, 12, close. The closing character keeps slot 1 from matching the start of
// slot 12 in putBack.
QString slotMarker(qsizetype index)
{
    return kSlotOpen + QString::number(index) + kSlotClose;
}

// Spaces and tabs only: the lines hold no line breaks any more.
QStringView trimmedHorizontally(QStringView line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && (line[start] == u' ' || line[start] == u'\t')) {
        ++start;
    }
    while (end > start && (line[end - 1] == u' ' || line[end - 1] == u'\t')) {
        --end;
    }
    return line.mid(start, end - start);
}

// Replaces every match of `pattern` by what `replace` makes of it, setting the made HTML aside.
template <typename Replace>
QString setAside(const QString& text, const QRegularExpression& pattern, QStringList& aside, Replace replace)
{
    QString result;
    qsizetype last = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    if (!matches.hasNext()) {
        return text;
    }
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(text).mid(last, match.capturedStart() - last);
        result += replace(match, aside);
        last = match.capturedEnd();
    }
    result += QStringView(text).mid(last);
    return result;
}

QString putBack(QString text, const QStringList& aside)
{
    // Later aside may hold earlier ones (a code span inside a link address): newest first.
    for (qsizetype i = aside.size() - 1; i >= 0; --i) {
        text.replace(slotMarker(i), aside[i]);
    }
    return text;
}

void appendBlock(QStringList& blocks, QLatin1String open, const QString& inner, QLatin1String close)
{
    blocks.append(open + inner + close);
}

} // namespace

QString htmlEscaped(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': escaped += QLatin1String("&amp;"); break;
        case u'<': escaped += QLatin1String("&lt;"); break;
        case u'>': escaped += QLatin1String("&gt;"); break;
        case u'"': escaped += QLatin1String("&quot;"); break;
        case u'\'': escaped += QLatin1String("&#39;"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The steps depend on their order: the patterns expect escaped text, code spans go first so that
// link and emphasis marks inside them stay text, and putBack runs last, when no rule can touch the
// restored HTML.
QString applyInlineMarkdown(const QString& text)
{
    static const QRegularExpression codeSpan(QStringLiteral("`([^`]+)`"));
    // The quotes round a link title are already entities here. The title is matched but dropped,
    // and the address ends at the first space or closing parenthesis.
    static const QRegularExpression link(QStringLiteral(R"(\[([^\]]+)\]\(([^)\s]+)(?:\s+&quot;[^&]+&quot;)?\))"));
    static const QRegularExpression strongStars(QStringLiteral(R"(\*\*([^*]+)\*\*)"));
    static const QRegularExpression strongUnderscores(QStringLiteral("__([^_]+)__"));
    // Strong has to run before this: ***a*** first loses its inner pairs to strong, and the single
    // stars left around that make it emphasised too. The look-arounds refuse a star that has
    // another star beside it.
    static const QRegularExpression emStar(QStringLiteral(R"((?<!\*)\*([^*\n]+)\*(?!\*))"));
    static const QRegularExpression emUnderscore(QStringLiteral(R"((?<!_)_([^_\n]+)_(?!_))"));

    QString html = htmlEscaped(text);
    // After escaping, or the ampersands of these entities would be escaped themselves.
    if (html.contains(kSlotOpen) || html.contains(kSlotClose)) {
        html.replace(kSlotOpen, QStringLiteral("&#xE000;")).replace(kSlotClose, QStringLiteral("&#xE001;"));
    }
    QStringList aside;
    html = setAside(html, codeSpan, aside, [](const QRegularExpressionMatch& match, QStringList& aside) {
        aside.append(QStringLiteral("<code>") + match.captured(1) + QStringLiteral("</code>"));
        return slotMarker(aside.size() - 1);
    });
    html = setAside(html, link, aside, [](const QRegularExpressionMatch& match, QStringList& aside) {
        aside.append(QStringLiteral("<a href=\"") + match.captured(2) + QStringLiteral("\">"));
        return slotMarker(aside.size() - 1) + match.captured(1) + QStringLiteral("</a>");
    });
    if (html.contains(u'*') || html.contains(u'_')) {
        html.replace(strongStars, QStringLiteral("<strong>\\1</strong>"));
        html.replace(strongUnderscores, QStringLiteral("<strong>\\1</strong>"));
        html.replace(emStar, QStringLiteral("<em>\\1</em>"));
        html.replace(emUnderscore, QStringLiteral("<em>\\1</em>"));
    }
    return aside.isEmpty() ? html : putBack(html, aside);
}

// Lines are joined by a space before the inline rules run, so emphasis may begin on one line and
// end on the next.
void flushParagraph(QStringList& lines, QStringList& blocks)
{
    if (lines.isEmpty()) {
        return;
    }
    appendBlock(blocks, QLatin1String("<p>"), applyInlineMarkdown(lines.join(u' ')), QLatin1String("</p>"));
    lines.clear();
}

// markdownToHTML fills one of the two lists at a time, so the fixed order, bullets first, never
// swaps blocks.
void flushLists(QStringList& bulletItems, QStringList& numberedItems, QStringList& blocks)
{
    const auto flush = [&blocks](QStringList& items, QLatin1String open, QLatin1String close) {
        if (items.isEmpty()) {
            return;
        }
        QString list = open;
        for (const QString& item : items) {
            list += QStringLiteral("<li>") + applyInlineMarkdown(item) + QStringLiteral("</li>");
        }
        blocks.append(list + close);
        items.clear();
    };
    flush(bulletItems, QLatin1String("<ul>"), QLatin1String("</ul>"));
    flush(numberedItems, QLatin1String("<ol>"), QLatin1String("</ol>"));
}

// Code is escaped but gets no inline rules. A fence with no line inside makes no block.
void flushCodeBlock(QStringList& codeLines, QStringList& blocks)
{
    if (codeLines.isEmpty()) {
        return;
    }
    appendBlock(blocks, QLatin1String("<pre><code>"), htmlEscaped(codeLines.join(u'\n')), QLatin1String("</code></pre>"));
    codeLines.clear();
}

QString markdownToHTML(const QString& markdown)
{
    static const QRegularExpression numberedItem(QStringLiteral(R"(^\d+\.\s+(.+)$)"));

    QString text = markdown;
    // The pair goes first: otherwise each \r\n would become two line breaks, and the blank line
    // between would end the paragraph.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');

    QStringList blocks;
    QStringList paragraph;
    QStringList bullets;
    QStringList numbered;
    QStringList code;
    bool inCodeBlock = false;
    const auto closeOpenBlocks = [&] {
        flushParagraph(paragraph, blocks);
        flushLists(bullets, numbered, blocks);
    };
    const auto heading = [&](QStringView trimmed, int level) {
        closeOpenBlocks();
        // level + 1 skips the hashes and the space: for "## Setup" at level 2, mid(3) gives
        // "Setup".
        const QString tag = QString::number(level);
        blocks.append(QStringLiteral("<h") + tag + u'>' + applyInlineMarkdown(trimmed.mid(level + 1).toString())
            + QStringLiteral("</h") + tag + u'>');
    };

    for (const QStringView line : QStringView(text).split(u'\n')) {
        // Trimming comes before the prefix tests, so a lone "- " becomes "-", matches no list rule
        // and is paragraph text.
        const QStringView trimmed = trimmedHorizontally(line);
        // Tested first, so a fence also ends a code block; anything after the backticks, such as a
        // language name, is dropped.
        if (trimmed.startsWith(u"```")) {
            closeOpenBlocks();
            if (inCodeBlock) {
                flushCodeBlock(code, blocks);
            }
            inCodeBlock = !inCodeBlock;
        } else if (inCodeBlock) {
            // The untrimmed line, to keep its indentation.
            code.append(line.toString());
        } else if (trimmed.isEmpty()) {
            closeOpenBlocks();
        } else if (trimmed == u"---" || trimmed == u"***") {
            closeOpenBlocks();
            blocks.append(QStringLiteral("<hr/>"));
        } else if (trimmed.startsWith(u"> ")) {
            closeOpenBlocks();
            appendBlock(blocks, QLatin1String("<blockquote>"), applyInlineMarkdown(trimmed.mid(2).toString()), QLatin1String("</blockquote>"));
        } else if (trimmed.startsWith(u"- ") || trimmed.startsWith(u"* ")) {
            flushParagraph(paragraph, blocks);
            if (!numbered.isEmpty()) {
                flushLists(bullets, numbered, blocks);
            }
            bullets.append(trimmedHorizontally(trimmed.mid(2)).toString());
        } else if (const QRegularExpressionMatch item = numberedItem.match(trimmed); item.hasMatch()) {
            flushParagraph(paragraph, blocks);
            if (!bullets.isEmpty()) {
                flushLists(bullets, numbered, blocks);
            }
            // The written number is dropped: "7. Save" is kept as "Save", and the list counts from
            // 1 when shown.
            numbered.append(item.captured(1));
        } else if (trimmed.startsWith(u"### ")) {
            heading(trimmed, 3);
        } else if (trimmed.startsWith(u"## ")) {
            heading(trimmed, 2);
        } else if (trimmed.startsWith(u"# ")) {
            heading(trimmed, 1);
        } else {
            // Plain text right after a list item ends the list and is not joined to the item.
            flushLists(bullets, numbered, blocks);
            paragraph.append(trimmed.toString());
        }
    }
    closeOpenBlocks();
    // A fence left open still yields the lines collected so far.
    if (inCodeBlock) {
        flushCodeBlock(code, blocks);
    }
    return blocks.join(u'\n');
}

} // namespace kestovane::DocsMarkdown
