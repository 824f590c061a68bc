/*
 * Lists the scan kinds and converts them to and from text; the lookup by text reuses the list and
 * rawValue, so both directions agree.
 */
#include "maintenance/LibraryMaintenanceScanKind.h"

namespace kestovane {

QList<LibraryMaintenanceScanKind> allLibraryMaintenanceScanKinds()
{
    return {LibraryMaintenanceScanKind::silence, LibraryMaintenanceScanKind::seguePoints};
}

QString rawValue(LibraryMaintenanceScanKind kind)
{
    switch (kind) {
    case LibraryMaintenanceScanKind::silence:
        return QStringLiteral("Silence");
    case LibraryMaintenanceScanKind::seguePoints:
        return QStringLiteral("Segue Points");
    }
    return {};
}

std::optional<LibraryMaintenanceScanKind> libraryMaintenanceScanKind(const QString& text)
{
    for (LibraryMaintenanceScanKind kind : allLibraryMaintenanceScanKinds()) {
        // The match is exact, including case: "silence" finds nothing.
        if (rawValue(kind) == text) {
            return kind;
        }
    }
    return std::nullopt;
}

} // namespace kestovane
