/*
 * Trims both texts before comparing them, so added spaces alone make no override: " Blues "
 * against "Blues" gives nothing.
 */
#include "library/OverrideRules.h"

#include "library/LibraryText.h"

namespace kestovane {

std::optional<QString> overrideIfChanged(const std::optional<QString>& candidate, const std::optional<QString>& current)
{
    if (!candidate) {
        return std::nullopt;
    }
    QString trimmed = trimmedText(*candidate);
    if (trimmed.isEmpty() || sameText(trimmed, trimmedText(current.value_or(QString())))) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<QString> optionalOverrideIfChanged(const std::optional<QString>& candidate, const std::optional<QString>& current)
{
    // An absent candidate counts as blank here: against "Jazz" it returns an empty text, where
    // overrideIfChanged would return nothing.
    QString trimmed = trimmedText(candidate.value_or(QString()));
    if (sameText(trimmed, trimmedText(current.value_or(QString())))) {
        return std::nullopt;
    }
    return trimmed;
}

} // namespace kestovane
