#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kestovane {

// The five health checks of the music library, in their order. The title is the identity.
enum class LibraryToolKind {
    missingFiles,
    missingMetadata,
    missingAlbumArt,
    duplicates,
    suspiciousDurations,
};

QList<LibraryToolKind> allLibraryToolKinds();
QString title(LibraryToolKind kind);
QString symbolName(LibraryToolKind kind);
QString summary(LibraryToolKind kind);
// Exactly one of the five titles (case-sensitive), else nothing.
std::optional<LibraryToolKind> libraryToolKindFromTitle(const QString& text);

} // namespace kestovane
