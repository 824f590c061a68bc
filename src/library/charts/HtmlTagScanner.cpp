/*
 * A single forward pass cuts the page into tags and hands each to a callback, which can stop the
 * pass. The element search is such a callback: it tests name and class, then copies the text up to
 * the closing. Tags hold views into the page, so the page text must outlive them.
 */
#include "library/charts/HtmlTagScanner.h"

namespace kestovane {

std::optional<QStringView> HtmlTag::attribute(QStringView key) const
{
    const QString opening = key.toString() + QStringLiteral("=\"");
    for (qsizetype at = text.indexOf(opening); at > 0; at = text.indexOf(opening, at + 1)) {
        // The key must follow white space: for "src" in <img data-src="a" src="b"> the first match
        // comes after "-" and is passed over, and the second gives "b".
        if (!text.at(at - 1).isSpace()) {
            continue;
        }
        const qsizetype valueStart = at + opening.size();
        const qsizetype valueEnd = text.indexOf(u'"', valueStart);
        if (valueEnd < 0) {
            return std::nullopt;
        }
        return text.mid(valueStart, valueEnd - valueStart);
    }
    return std::nullopt;
}

void forEachHtmlTag(QStringView html, const std::function<bool(const HtmlTag&)>& visit)
{
    qsizetype at = html.indexOf(u'<');
    while (at >= 0) {
        const qsizetype close = html.indexOf(u'>', at + 1);
        if (close < 0) {
            return;
        }
        qsizetype nameEnd = at + 1;
        while (nameEnd < close && !html.at(nameEnd).isSpace() && html.at(nameEnd) != u'/') {
            ++nameEnd;
        }
        // In "</div>" the loop above stops at once on the slash, so the name is read on as "/div";
        // "<br/>" gives "br".
        if (nameEnd == at + 1 && nameEnd < close && html.at(nameEnd) == u'/') {
            ++nameEnd; // a closing tag: "/name"
            while (nameEnd < close && !html.at(nameEnd).isSpace()) {
                ++nameEnd;
            }
        }
        HtmlTag tag;
        tag.name = html.mid(at + 1, nameEnd - at - 1);
        tag.text = html.mid(at, close + 1 - at);
        tag.start = at;
        tag.end = close + 1;
        if (!visit(tag)) {
            return;
        }
        // Going on after the ">" means a "<" inside a tag starts no tag of its own.
        at = html.indexOf(u'<', close + 1);
    }
}

std::optional<QString> firstElementText(QStringView html, QStringView tagName, QStringView classPart, QStringView closing)
{
    std::optional<QString> text;
    forEachHtmlTag(html, [&](const HtmlTag& tag) {
        if (!tag.is(tagName)) {
            return true;
        }
        const std::optional<QStringView> classes = tag.attribute(u"class");
        if (!classes || !classes->contains(classPart)) {
            return true;
        }
        // Any later element would end at the same missing closing: no need to look on.
        const qsizetype end = html.indexOf(closing, tag.end);
        if (end >= 0) {
            text = html.mid(tag.end, end - tag.end).toString();
        }
        return false;
    });
    return text;
}

} // namespace kestovane
