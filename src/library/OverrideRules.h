#pragma once

#include <QString>

#include <optional>

namespace kestovane {

// Whether an edited text becomes an override in a cache entry. Pure; any thread.

// For a field that cannot be blank (title, artist): the trimmed candidate when it is not empty and
// differs from the trimmed current value; else nothing.
std::optional<QString> overrideIfChanged(const std::optional<QString>& candidate, const std::optional<QString>& current);

// For a field that may be blank (album, genre): the trimmed candidate, possibly empty, when it
// differs from the trimmed current value (absent counting as empty); else nothing.
std::optional<QString> optionalOverrideIfChanged(const std::optional<QString>& candidate, const std::optional<QString>& current);

} // namespace kestovane
