#pragma once

#include <QString>

namespace kestovane {

// The name of a song's artwork file, from its key (the file's path): the key's UTF-8 bytes in
// Base64 with "/" as "_" and "+" as "-", padding kept, then ".jpg". A name that would pass the
// file system's 255-byte limit (paths above about 186 bytes) is the SHA-256 of the key in hex
// instead, so every song can have its artwork file.
QString artworkFileName(const QString& key);

} // namespace kestovane
