// The guides' Markdown as HTML: each case is an input and its exact output.

#include "settings/DocsMarkdown.h"

#include <gtest/gtest.h>

namespace kestovane {
namespace {

// A table of named inputs and outputs drives one parameterised test, so each row runs and fails
// under its own name. The rows go from blocks (paragraphs, headings, lists, quotes, fences) to
// inline marks, links and code spans. A new rule is covered by adding a row.
struct MarkdownCase {
    const char* name;
    const char* markdown;
    const char* html;
};

class DocsMarkdownTest : public testing::TestWithParam<MarkdownCase> {};

TEST_P(DocsMarkdownTest, ConvertsExactly)
{
    // The table holds UTF-8 bytes, so both sides are decoded the same way before they are
    // compared.
    EXPECT_EQ(DocsMarkdown::markdownToHTML(QString::fromUtf8(GetParam().markdown)), QString::fromUtf8(GetParam().html));
}

// Some rows are easy to misread. A heading gives up a single space after its marks, so "##   Setup
// steps" keeps two in front. A numbered list starts again from one whatever its source says, and
// "7." without text is a paragraph. An unclosed fence runs to the end of the input. In the last
// row the string literal is split because "\x80" followed directly by 0 would be read as one
// longer escape; U+E000 and U+E001 come out as character references while the code span beside
// them is still converted.
const MarkdownCase kCases[] = {
    {"empty", "", ""},
    {"blank lines", "  \n\t\n\n", ""},
    {"paragraph joining", "  First line  \nsecond line\n\nNext", "<p>First line second line</p>\n<p>Next</p>"},
    {"heading closes a paragraph", "Intro\n##   Setup  steps", "<p>Intro</p>\n<h2>  Setup  steps</h2>"},
    {"three heading levels", "# One\n## Two\n### Three", "<h1>One</h1>\n<h2>Two</h2>\n<h3>Three</h3>"},
    {"not headings", "#\n#x\n#### Four", "<p># #x #### Four</p>"},
    {"one list of both markers", "- one\n* two\n    - indented", "<ul><li>one</li><li>two</li><li>indented</li></ul>"},
    {"bullet then numbered", "- a\n1. b", "<ul><li>a</li></ul>\n<ol><li>b</li></ol>"},
    {"blank line splits a list", "- a\n\n- b", "<ul><li>a</li></ul>\n<ul><li>b</li></ul>"},
    {"paragraph line ends a list", "- a\ntext", "<ul><li>a</li></ul>\n<p>text</p>"},
    {"numbers count from one", "5. five\n6.  six\n7.\n8) eight", "<ol><li>five</li><li>six</li></ol>\n<p>7. 8) eight</p>"},
    {"quote lines stay apart", "> one\n> two\n>three", "<blockquote>one</blockquote>\n<blockquote>two</blockquote>\n<p>&gt;three</p>"},
    {"rules", "a\n---\n***\n___\n- - -", "<p>a</p>\n<hr/>\n<hr/>\n<p>___</p>\n<ul><li>- -</li></ul>"},
    {"fence keeps indentation and blank lines, escapes, no inline rules",
        "```cpp\n  if (a < b && c) {\n\n    say(\"*hi*\");\n```",
        "<pre><code>  if (a &lt; b &amp;&amp; c) {\n\n    say(&quot;*hi*&quot;);</code></pre>"},
    {"indented fence, text after the closing fence", "  ```\ncode\n   ``` trailing\nafter", "<pre><code>code</code></pre>\n<p>after</p>"},
    {"empty fence pair", "```\n```", ""},
    {"unclosed fence", "para\n```\n# not a heading\n- nor an item", "<p>para</p>\n<pre><code># not a heading\n- nor an item</code></pre>"},
    {"strong before emphasis", "**bold** and *em* and __b2__ and _e2_ in snake_case_word",
        "<p><strong>bold</strong> and <em>em</em> and <strong>b2</strong> and <em>e2</em> in snake<em>case</em>word</p>"},
    {"escaping in text", "Tom & \"Jerry\" <i>'s</i>", "<p>Tom &amp; &quot;Jerry&quot; &lt;i&gt;&#39;s&lt;/i&gt;</p>"},
    {"CR and CRLF as LF", "a\r\nb\rc\r\n\r\nd", "<p>a b c</p>\n<p>d</p>"},
    {"link with title", "[Guide](https://kestovane.app/docs \"The guide\")", "<p><a href=\"https://kestovane.app/docs\">Guide</a></p>"},
    {"link address with underscores", "[guide](https://example.org/a_b_c) and [x](https://example.org/__init__)",
        "<p><a href=\"https://example.org/a_b_c\">guide</a> and <a href=\"https://example.org/__init__\">x</a></p>"},
    {"link address with asterisks", "[q](https://example.org/*a*)", "<p><a href=\"https://example.org/*a*\">q</a></p>"},
    {"code span keeps its markers", "Run `_a_ *b*` now", "<p>Run <code>_a_ *b*</code> now</p>"},
    {"link text takes emphasis", "[*Start* here](https://example.org/s?a=1&b=2)",
        "<p><a href=\"https://example.org/s?a=1&amp;b=2\"><em>Start</em> here</a></p>"},
    {"slot characters in the text", "a \xee\x80\x80" "0\xee\x80\x81 `c`", "<p>a &#xE000;0&#xE001; <code>c</code></p>"},
};

INSTANTIATE_TEST_SUITE_P(Cases, DocsMarkdownTest, testing::ValuesIn(kCases), [](const auto& info) {
    // GoogleTest accepts letters, digits and underscores in these names, so other characters
    // become underscores. Two rows must not end up with the same name after that.
    std::string name = info.param.name;
    for (char& c : name) {
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold.
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name;
});

} // namespace
} // namespace kestovane
