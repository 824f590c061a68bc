#pragma once

#include <QUrl>

namespace kestovane {

class JsonReader;

// Records that come from outside (drags, saved shows and segues) may only name local files: a
// "file:" URL with an absolute path and no host. Web and other URLs would
// otherwise reach the players, which open local media only.
bool isLocalFileUrl(const QUrl& url);

// Reads a required URL key and fails the reader unless it is a local file URL.
QUrl requiredLocalFileUrl(JsonReader& reader, const QString& key);

} // namespace kestovane
