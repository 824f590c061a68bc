#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kestovane {

// The base address of a web service the application talks to, read from a setting: an https
// address with a host, or an http one on this machine's loopback (for tests that run their own
// server). Anything else gives nothing, and the caller uses its built-in default.
std::optional<QUrl> acceptedServiceBaseAddress(const QString& text);

} // namespace kestovane
