#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace kestovane {

// Finds the external MP3 encoder `lame`.
//
// Only the system's program folders are searched, never a folder the user can write to, so the
// encoder that gets the program audio is the one the distribution installed.
class LameManager {
public:
    static inline const QStringList kCandidates{QStringLiteral("/usr/bin/lame"), QStringLiteral("/usr/local/bin/lame")};

    // The first of kCandidates that is an executable file once its links are resolved.
    static std::optional<QString> locateExecutable();
    // The same over other candidate paths.
    static std::optional<QString> locateExecutable(const QStringList& candidates);
};

} // namespace kestovane
