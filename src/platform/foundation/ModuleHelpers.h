#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

// Small stateless helpers the whole application shares. Any thread, except the colour helpers,
// which view code calls on the main thread.
namespace kestovane {

// The file whose presence marks a Flatpak sandbox.
inline constexpr char kFlatpakInfoPath[] = "/.flatpak-info";

// True only when the application runs inside a Flatpak sandbox (the sandbox marker file exists).
// Callers start security-scoped access to folders and files only then. The marker path can be
// replaced for tests.
bool isAppSandboxed(const QString& sandboxMarkerPath = QString::fromLatin1(kFlatpakInfoPath));

// The file URL a stored folder or file bookmark stands for, or none when the data is damaged.
// Never starts or stops access; see Bookmarks for what a bookmark holds on Linux.
std::optional<QUrl> resolveSecurityScopedBookmark(const QByteArray& bookmarkData);

// Reads "RRGGBB" or "RRGGBBAA" hex text (any case) into an sRGB colour. Characters that are not
// letters or digits are first trimmed from both ends, so "#0A84FF", " 0a84ff " and "\"#0A84FF\"\n"
// all read; anything else inside the text makes it unreadable. None for any other length or a
// non-hex character (a "0x" prefix included).
std::optional<QColor> colorFromHex(const QString& text);

// The colour as "#RRGGBB" with upper-case digits; opacity is not written. None for an invalid colour.
std::optional<QString> hexString(const QColor& color);

} // namespace kestovane
