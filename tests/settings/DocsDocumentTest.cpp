// The Help page's document of one guide: its exact text, the eyebrow, summary and body rules, the
// escaping of every outside text, and the "Updated" date.

#include "settings/DocsDocument.h"

#include <QFile>

#include <gtest/gtest.h>

namespace kestovane {
namespace {

// Each test starts from one sample guide, changes the fields it is about, and looks for the exact
// markup that results, or calls the date and selection helpers directly. The locale is fixed here
// and the time zone in the fixture, so dates come out alike on every machine. One test compares
// the whole document with a stored file; the rest search for fragments, including their line
// breaks and indentation.
const QLocale kEnglishUS(QLocale::English, QLocale::UnitedStates);

// The summary has spaces and a newline around it on purpose, so that trimming shows in the whole
// document.
DocsArticle guide()
{
    DocsArticle article;
    article.id = QStringLiteral("getting-started");
    article.slug = QStringLiteral("getting-started");
    article.title = QStringLiteral("Getting started");
    article.summary = QStringLiteral("  Your first hour on air.\n");
    article.content = QStringLiteral("## Build a log\n\nDrag songs in.\n\n- Segues\n- Ducking");
    article.contentFormat = QStringLiteral("markdown");
    article.sectionType = QStringLiteral("documentation");
    article.updatedAt = QStringLiteral("2026-05-28T10:00:00Z");
    return article;
}

class DocsDocumentTest : public testing::Test {
protected:
    // The old zone is saved before it is overwritten. qgetenv gives a null array for an unset
    // variable and an empty one for an empty value, and the destructor uses that difference to
    // unset or restore it.
    DocsDocumentTest() : m_zone(qgetenv("TZ")) { qputenv("TZ", "UTC"); }
    ~DocsDocumentTest() override { m_zone.isNull() ? qunsetenv("TZ") : qputenv("TZ", m_zone); }
    QString render(const DocsArticle& article) { return DocsDocument::renderDocsHTML(article, kEnglishUS); }

private:
    QByteArray m_zone;
};

TEST_F(DocsDocumentTest, OneGuidesWholeDocument)
{
    QFile expected(QStringLiteral(KESTOVANE_SETTINGS_TEST_DATA "/docs-getting-started.html"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    // The comparison covers whitespace too, so a change to the template's layout needs the same
    // change in the data file.
    EXPECT_EQ(render(guide()), QString::fromUtf8(expected.readAll()));
}

TEST_F(DocsDocumentTest, TheEyebrowTakesTheFirstLabelPresent)
{
    // Present is not the same as filled: the first case holds an empty badge, which still wins
    // over "Setup" and leaves the eyebrow empty. The section type is compared with its case, so
    // "Documentation" gives the Notes label.
    const struct {
        std::optional<QString> badge;
        std::optional<QString> category;
        std::optional<QString> section;
        const char* eyebrow;
    } cases[] = {
        {QString(), QStringLiteral("Setup"), QStringLiteral("documentation"), ""},
        {std::nullopt, QStringLiteral("Setup"), QStringLiteral("documentation"), "Setup"},
        {std::nullopt, std::nullopt, QStringLiteral("documentation"), "Kestovane Manual"},
        {std::nullopt, std::nullopt, QStringLiteral("Documentation"), "Kestovane Notes"},
        {std::nullopt, std::nullopt, std::nullopt, "Kestovane Notes"},
    };
    for (const auto& c : cases) {
        DocsArticle article = guide();
        article.badgeLabel = c.badge;
        article.category = c.category;
        article.sectionType = c.section;
        EXPECT_TRUE(render(article).contains(QStringLiteral("<p class=\"kv-eyebrow\">%1</p>").arg(QLatin1String(c.eyebrow))))
            << c.eyebrow;
    }
}

TEST_F(DocsDocumentTest, ABlankSummaryOrNoDateLeavesTheirLinesEmpty)
{
    DocsArticle article = guide();
    article.summary = QStringLiteral(" \n ");
    article.updatedAt.reset();
    // The two lines of four spaces are the places of the summary and the date. Their elements
    // vanish but their lines remain.
    EXPECT_TRUE(render(article).contains(QStringLiteral("</h1>\n    \n    \n    <div class=\"kv-prose\">")));
}

TEST_F(DocsDocumentTest, OnlyAnHtmlFormatInsertsTheBodyAsItIs)
{
    // The format is compared whole and without regard to case: "HtMl" counts as HTML, while
    // "html5" and an empty format go through the Markdown conversion.
    const struct {
        const char* format;
        bool converted;
    } cases[] = {{"html", false}, {"HTML", false}, {"HtMl", false}, {"", true}, {"markdown", true}, {"html5", true}};
    for (const auto& c : cases) {
        DocsArticle article = guide();
        article.contentFormat = QString::fromLatin1(c.format);
        article.content = QStringLiteral("<b>*x*</b>");
        // The conversion escapes the tags and still applies emphasis, so the asterisks turn into
        // an em element inside visible b tags.
        const QString body = c.converted ? QStringLiteral("<p>&lt;b&gt;<em>x</em>&lt;/b&gt;</p>") : QStringLiteral("<b>*x*</b>");
        EXPECT_TRUE(render(article).contains(QStringLiteral("<div class=\"kv-prose\">\n      ") + body + u'\n')) << c.format;
    }
}

TEST_F(DocsDocumentTest, OutsideTextsAreEscaped)
{
    DocsArticle article = guide();
    article.title = QStringLiteral("<script>x</script> & \"y\"");
    article.summary = QStringLiteral("'a' < b");
    article.badgeLabel = QStringLiteral("<New>");
    // A date that can't be parsed is shown as it came, so it needs escaping like the other fields.
    article.updatedAt = QStringLiteral("<soon> & 'later'");
    const QString html = render(article);
    EXPECT_TRUE(html.contains(QStringLiteral("<h1>&lt;script&gt;x&lt;/script&gt; &amp; &quot;y&quot;</h1>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p class=\"kv-summary\">&#39;a&#39; &lt; b</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p class=\"kv-eyebrow\">&lt;New&gt;</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<p class=\"kv-updated\">Updated &lt;soon&gt; &amp; &#39;later&#39;</p>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
}

TEST_F(DocsDocumentTest, UpdatedDates)
{
    // In the third case 23:30 at two hours behind UTC is 01:30 the next day, so with the fixture's
    // zone the date moves to May 29. A day without a time is not parsed and comes back unchanged,
    // like "last week".
    const struct {
        std::optional<QString> updatedAt;
        const char* text;
    } cases[] = {
        {QStringLiteral("2026-05-28T10:00:00Z"), "May 28, 2026"},
        {QStringLiteral("2026-05-28T10:00:00.250Z"), "May 28, 2026"},
        {QStringLiteral("2026-05-28T23:30:00-02:00"), "May 29, 2026"},
        {std::nullopt, ""},
        {QString(), ""},
        {QStringLiteral("last week"), "last week"},
        {QStringLiteral("2026-05-28"), "2026-05-28"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DocsDocument::formatDocsUpdatedDate(c.updatedAt, kEnglishUS), QString::fromLatin1(c.text))
            << c.updatedAt.value_or(QStringLiteral("(none)")).toStdString();
    }
}

TEST_F(DocsDocumentTest, TheSelectedGuide)
{
    DocsArticle a = guide();
    DocsArticle b = guide();
    // Both guides start with the same id, so one must change before they can be told apart.
    b.id = QStringLiteral("b");
    EXPECT_EQ(DocsDocument::selectedDocsArticle({a, b}, std::nullopt)->id, a.id);
    EXPECT_EQ(DocsDocument::selectedDocsArticle({a, b}, QStringLiteral("b"))->id, QStringLiteral("b"));
    // An id that is no longer in the list selects nothing; the first guide is taken when no id is
    // given.
    EXPECT_EQ(DocsDocument::selectedDocsArticle({a, b}, QStringLiteral("gone")), std::nullopt);
    EXPECT_EQ(DocsDocument::selectedDocsArticle({}, std::nullopt), std::nullopt);
}

} // namespace
} // namespace kestovane
