#pragma once

#include "playout/SavedSegueRecord.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace kestovane {

// The five fixed groups of the Saved Segues tab. A record belongs to every group whose rule one of
// its items meets (All always), and is tinted with the colour of its one primary group.
enum class SavedSegueCategory { all, voiceTracks, sweepers, songs, overlays };

namespace SavedSegueCategories {

// In the order of the category column.
inline constexpr std::array<SavedSegueCategory, 5> allCases{SavedSegueCategory::all, SavedSegueCategory::voiceTracks,
    SavedSegueCategory::sweepers, SavedSegueCategory::songs, SavedSegueCategory::overlays};

// "All", "Voice Tracks", "Sweepers", "Songs", "Overlays": shown as written and used as the id.
QString rawValue(SavedSegueCategory category);
// Exactly one of the five names; any other text gives none.
std::optional<SavedSegueCategory> fromRawValue(const QString& text);
QString symbol(SavedSegueCategory category);
QColor color(SavedSegueCategory category);

// The groups the record belongs to, one bit per case (bit = 1 << int(case)).
unsigned memberships(const SavedSegueRecord& record);
bool matches(SavedSegueCategory category, const SavedSegueRecord& record);
// Voice Tracks, else Overlays, else Sweepers, else Songs, else All.
SavedSegueCategory primary(const SavedSegueRecord& record);

} // namespace SavedSegueCategories

} // namespace kestovane
