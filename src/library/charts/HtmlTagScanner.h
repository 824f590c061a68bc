#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// Reading tags out of an outside page without patterns: a hostile page must not make a lookup
// start again at every position. Each character of the text is looked at a bounded number of
// times, so reading a row costs time in proportion to its length. Pure; any thread.
namespace kestovane {

// One tag "<name attributes>" as it stands in the page; `end` is one past its ">".
struct HtmlTag {
    QStringView name;
    QStringView text;
    qsizetype start = 0;
    qsizetype end = 0;

    bool is(QStringView tagName) const { return name.compare(tagName, Qt::CaseInsensitive) == 0; }
    // The value of the first `key="…"` attribute; nothing when there is none or it is not closed
    // inside the tag.
    std::optional<QStringView> attribute(QStringView key) const;
};

// Calls `visit` with each tag of `html` in text order until it returns false. A "<" without a
// ">" after it ends the scan.
void forEachHtmlTag(QStringView html, const std::function<bool(const HtmlTag&)>& visit);

// The text between the first tag named `tagName` whose class attribute holds `classPart` and the
// next `closing` after it; nothing when there is none.
std::optional<QString> firstElementText(QStringView html, QStringView tagName, QStringView classPart, QStringView closing);

} // namespace kestovane
