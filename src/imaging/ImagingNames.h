#pragma once

#include "imaging/ImagingItem.h"

#include <QString>

// How the imaging library compares and cleans category names and folder paths. Pure; any thread.
namespace kestovane {

// White space and line breaks removed from both ends.
QString trimmedName(const QString& name);

// Equal ignoring letter case, the same for every locale; accents count, and texts that differ
// only in how a letter is composed (é as one character or e plus an accent) are equal.
bool namesMatch(const QString& a, const QString& b);

// A leading "~" expanded to the home folder; repeated separators, "." and ".." components and a
// trailing separator removed.
QString standardizedPath(const QString& path);

// True when `path` is the folder itself or lies anywhere below it (both standardized).
bool pathIsInFolder(const QString& path, const QString& folder);

// The name a cart is listed, grouped and flagged under: its custom category trimmed, when that
// leaves text, else its type's display title.
QString imagingCategoryName(const ImagingItem& item);

} // namespace kestovane
