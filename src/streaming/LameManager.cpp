#include "streaming/LameManager.h"

#include <QFileInfo>

namespace kestovane {

std::optional<QString> LameManager::locateExecutable()
{
    return locateExecutable(kCandidates);
}

std::optional<QString> LameManager::locateExecutable(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        const QString resolved = QFileInfo(candidate).canonicalFilePath();
        if (resolved.isEmpty()) {
            continue;
        }
        const QFileInfo target(resolved);
        if (target.isFile() && target.isExecutable()) {
            return resolved;
        }
    }
    return std::nullopt;
}

} // namespace kestovane
