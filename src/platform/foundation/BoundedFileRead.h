#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace kestovane {

// The most an artwork file may hold. Covers are a few hundred kilobytes; anything larger is not
// artwork a view should hold in memory.
inline constexpr std::int64_t kArtworkFileByteLimit = 20 * 1024 * 1024;

// Reads a whole file whose path came from outside (a dropped payload, a stored record): only a
// regular file (a symbolic link to one counts) of at most `maxBytes` bytes. A named pipe, a device,
// a socket or a folder is refused without opening it for a blocking read, and so is a file larger
// than the cap or one that grows past it while it is read. None when refused or unreadable.
// Blocking file I/O: call it off the main thread. Any thread.
std::optional<QByteArray> readBoundedRegularFile(const QString& path, std::int64_t maxBytes);

} // namespace kestovane
