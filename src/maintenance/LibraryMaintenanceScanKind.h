#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kestovane {

// The two kinds of library maintenance scan. The order of allLibraryMaintenanceScanKinds() is the
// order in which "Run All" performs them.
enum class LibraryMaintenanceScanKind { silence, seguePoints };

QList<LibraryMaintenanceScanKind> allLibraryMaintenanceScanKinds();
// "Silence" or "Segue Points": the stored value and the display name.
QString rawValue(LibraryMaintenanceScanKind kind);
// Only the exact raw values (case-sensitive) give a kind.
std::optional<LibraryMaintenanceScanKind> libraryMaintenanceScanKind(const QString& rawValue);

} // namespace kestovane
