/*
 * Builds the complete HTML page for one help article and picks which article to show.
 * renderDocsHTML() gathers the parts: the inlined style sheet, a small label above the title, the
 * title, an optional summary and date, and the body, which is passed through or converted from
 * Markdown. The text fields around the body are escaped before they enter the markup. The
 * functions keep no state beyond constants built on first use.
 */
#include "settings/DocsDocument.h"

#include "settings/DocsMarkdown.h"

#include <QDateTime>
#include <QRegularExpression>

namespace kestovane::DocsDocument {
namespace {

using DocsMarkdown::htmlEscaped;

// The first label present wins: badge, then category, then a fixed text chosen by section type. An
// article without a section type compares unequal to "documentation" and gets "Kestovane Notes".
QString eyebrowText(const DocsArticle& article)
{
    if (article.badgeLabel) {
        return *article.badgeLabel;
    }
    if (article.category) {
        return *article.category;
    }
    return article.sectionType == QStringLiteral("documentation") ? QStringLiteral("Kestovane Manual")
                                                                  : QStringLiteral("Kestovane Notes");
}

// Only "html", in any letter case, passes the content through with its markup; every other format
// name is treated as Markdown. The caller must not escape the result, or the tags would show as
// text.
QString bodyHTML(const DocsArticle& article)
{
    if (article.contentFormat.toLower() == QStringLiteral("html")) {
        return article.content;
    }
    return DocsMarkdown::markdownToHTML(article.content);
}

// The locale's long date without the weekday, with the month abbreviated: Qt has no medium style.
QString mediumDateFormat(const QLocale& locale)
{
    // Matches the weekday and the separators after it, up to the next day, month, year or quoted
    // text. "dddd, MMMM d, yyyy" thus becomes "MMMM d, yyyy", and the replacement below makes it
    // "MMM d, yyyy".
    static const QRegularExpression weekday(QStringLiteral("d{4}[^dMy']*"));
    QString format = locale.dateFormat(QLocale::LongFormat);
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return format.trimmed();
}

std::optional<QDateTime> internetDateTime(const QString& text)
{
    // Qt reads a text without a zone as local time, so the check on the time spec refuses
    // "2026-05-28T10:00:00" but takes it with "Z" or "+02:00" at the end.
    for (const Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate}) {
        const QDateTime read = QDateTime::fromString(text, format);
        // An internet date-time names its zone and its time; a bare date or a local time is not one.
        if (read.isValid() && read.timeSpec() != Qt::LocalTime && text.contains(u'T', Qt::CaseInsensitive)) {
            return read;
        }
    }
    return std::nullopt;
}

} // namespace

// Without a selection the first article is shown, if there is one. A selection that names no
// article in the list gives nothing instead of falling back to the first.
std::optional<DocsArticle> selectedDocsArticle(const QList<DocsArticle>& articles, const std::optional<QString>& selectedID)
{
    if (!selectedID) {
        return articles.isEmpty() ? std::nullopt : std::optional(articles.first());
    }
    for (const DocsArticle& article : articles) {
        if (article.id == *selectedID) {
            return article;
        }
    }
    return std::nullopt;
}

QString formatDocsUpdatedDate(const std::optional<QString>& updatedAt, const QLocale& locale)
{
    if (!updatedAt || updatedAt->isEmpty()) {
        return {};
    }
    if (const std::optional<QDateTime> read = internetDateTime(*updatedAt)) {
        // The change to local time comes before the date is taken, because it can move the day:
        // "2026-05-28T23:30:00Z" is May 29 for a reader two hours ahead of UTC. Text that is not
        // an internet date-time is returned below as it came.
        return locale.toString(read->toLocalTime().date(), mediumDateFormat(locale));
    }
    return *updatedAt;
}

// The class names must match those written by renderDocsHTML(). The media rule has to stay last,
// since it overrides earlier rules of equal weight on windows up to 720px wide. The title size
// follows the window between its limits: 5vw is 40px at a width of 800px, and it stays at 34px
// below 680px.
const QString& docsStyleSheet()
{
    static const QString sheet = QStringLiteral(
        ":root { color-scheme: dark; }\n"
        "* { box-sizing: border-box; }\n"
        "body { margin: 0; min-height: 100vh; font-family: sans-serif; color: #f5f5f4; background: "
        "radial-gradient(42rem 28rem at 12% -8rem, rgba(255, 59, 48, 0.30), transparent 70%), "
        "radial-gradient(38rem 28rem at 88% 2rem, rgba(40, 215, 255, 0.18), transparent 72%), "
        "linear-gradient(180deg, #080a14 0%, #0e1220 44%, #090b13 100%); }\n"
        "body::before { content: \"\"; position: fixed; inset: 0; pointer-events: none; opacity: 0.28; "
        "background-image: linear-gradient(rgba(255,255,255,0.055) 1px, transparent 1px), "
        "linear-gradient(90deg, rgba(255,255,255,0.045) 1px, transparent 1px); background-size: 76px 76px; "
        "mask-image: linear-gradient(#000, transparent 82%); }\n"
        ".kv-doc-shell { position: relative; width: 100%; min-height: 100vh; padding: 28px; }\n"
        ".kv-doc-card { position: relative; max-width: 880px; margin: 0 auto; padding: 34px; "
        "border: 1px solid rgba(255,255,255,0.12); border-radius: 18px; background: rgba(255,255,255,0.055); "
        "box-shadow: 0 30px 70px rgba(0,0,0,0.35), inset 0 1px 0 rgba(255,255,255,0.06); "
        "backdrop-filter: blur(18px); overflow: hidden; }\n"
        ".kv-doc-accent { position: absolute; inset: 0 0 auto 0; height: 1px; background: linear-gradient(90deg, "
        "transparent, rgba(255,163,163,0.85), rgba(83,234,253,0.55), transparent); }\n"
        ".kv-eyebrow { display: inline-flex; align-items: center; margin: 0 0 18px 0; padding: 5px 12px; "
        "border: 1px solid rgba(255,255,255,0.15); border-radius: 999px; background: rgba(255,255,255,0.06); "
        "color: #d6d3d1; font-size: 11px; line-height: 1.35; font-weight: 650; letter-spacing: 0.18em; "
        "text-transform: uppercase; }\n"
        "h1 { margin: 0; color: #fafaf9; font-size: clamp(34px, 5vw, 56px); line-height: 1.02; font-weight: 720; "
        "letter-spacing: -0.02em; }\n"
        ".kv-summary { max-width: 720px; margin: 16px 0 0 0; color: #d6d3d1; font-size: 17px; line-height: 1.65; }\n"
        ".kv-updated { margin: 10px 0 0 0; color: #79716b; font-size: 12px; text-transform: uppercase; "
        "letter-spacing: 0.14em; }\n"
        ".kv-prose { margin-top: 30px; color: #d6d3d1; font-size: 15px; line-height: 1.78; }\n"
        ".kv-prose h1, .kv-prose h2, .kv-prose h3 { color: #fafaf9; letter-spacing: -0.01em; }\n"
        ".kv-prose h1 { margin: 34px 0 12px; font-size: 30px; line-height: 1.15; font-weight: 700; }\n"
        ".kv-prose h2 { margin: 30px 0 10px; font-size: 24px; line-height: 1.22; font-weight: 700; }\n"
        ".kv-prose h3 { margin: 24px 0 8px; font-size: 18px; line-height: 1.35; font-weight: 680; }\n"
        ".kv-prose p { margin: 0 0 16px; }\n"
        ".kv-prose ul, .kv-prose ol { margin: 0 0 18px 0; padding-left: 22px; }\n"
        ".kv-prose ul { list-style: disc; }\n"
        ".kv-prose ol { list-style: decimal; }\n"
        ".kv-prose li { margin: 6px 0; padding-left: 4px; }\n"
        ".kv-prose blockquote { margin: 20px 0; padding: 14px 18px; border-left: 3px solid #ff6568; "
        "border-radius: 10px; background: rgba(255,255,255,0.05); color: #f5f5f4; }\n"
        ".kv-prose hr { margin: 26px 0; border: 0; height: 1px; background: rgba(255,255,255,0.12); }\n"
        ".kv-prose a { color: #53eafd; text-decoration: none; font-weight: 650; }\n"
        ".kv-prose a:hover { color: #a2f4fd; text-decoration: underline; }\n"
        ".kv-prose strong { color: #f5f5f4; font-weight: 720; }\n"
        ".kv-prose em { color: #e7e5e4; }\n"
        ".kv-prose code { font-family: monospace; font-size: 0.92em; color: #fee685; "
        "background: rgba(255,255,255,0.08); border: 1px solid rgba(255,255,255,0.08); border-radius: 6px; "
        "padding: 2px 5px; }\n"
        ".kv-prose pre { margin: 20px 0; padding: 16px; overflow-x: auto; border: 1px solid rgba(255,255,255,0.10); "
        "border-radius: 12px; background: rgba(0,0,0,0.32); }\n"
        ".kv-prose pre code { padding: 0; border: 0; background: transparent; color: #f5f5f4; }\n"
        "@media (max-width: 720px) { .kv-doc-shell { padding: 16px; } .kv-doc-card { padding: 24px; border-radius: 14px; } }");
    return sheet;
}

QString renderDocsHTML(const DocsArticle& article, const QLocale& locale)
{
    // Trimmed before the empty test below, so a summary of spaces gets no paragraph.
    const QString summary = htmlEscaped(article.summary.value_or(QString()).trimmed());
    const QString updated = formatDocsUpdatedDate(article.updatedAt, locale);
    const QString head = QStringLiteral("<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                                        "<style>\n")
        + docsStyleSheet() + QStringLiteral("\n</style>\n</head>\n<body>");
    // A missing summary or date leaves a line of spaces, which HTML does not show. The date is
    // escaped too, because it may be the service's own text.
    const QStringList lines{
        QStringLiteral("<main class=\"kv-doc-shell\">"),
        QStringLiteral("  <article class=\"kv-doc-card\">"),
        QStringLiteral("    <div class=\"kv-doc-accent\"></div>"),
        QStringLiteral("    <p class=\"kv-eyebrow\">") + htmlEscaped(eyebrowText(article)) + QStringLiteral("</p>"),
        QStringLiteral("    <h1>") + htmlEscaped(article.title) + QStringLiteral("</h1>"),
        QStringLiteral("    ") + (summary.isEmpty() ? QString() : QStringLiteral("<p class=\"kv-summary\">") + summary + QStringLiteral("</p>")),
        QStringLiteral("    ")
            + (updated.isEmpty() ? QString() : QStringLiteral("<p class=\"kv-updated\">Updated ") + htmlEscaped(updated) + QStringLiteral("</p>")),
        QStringLiteral("    <div class=\"kv-prose\">"),
        QStringLiteral("      ") + bodyHTML(article),
        QStringLiteral("    </div>"),
        QStringLiteral("  </article>"),
        QStringLiteral("</main>"),
    };
    return head + lines.join(u'\n') + QStringLiteral("</body>\n</html>");
}

} // namespace kestovane::DocsDocument
