#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestovane {

// Artwork files are at most this large.
inline constexpr qint64 kMaxArtworkFileBytes = 20 * 1024 * 1024;

// The bytes of a path that may come from outside (a drop, a saved file): only a regular file of
// at most `maxBytes` is read, so a FIFO never blocks the caller and a device or a huge file is
// never pulled into memory. Links are followed to their file. Nothing otherwise. Any thread.
std::optional<QByteArray> readRegularFileUpTo(const QString& path, qint64 maxBytes);

// An artwork file: readRegularFileUpTo with kMaxArtworkFileBytes.
std::optional<QByteArray> readArtworkFile(const QString& path);

} // namespace kestovane
