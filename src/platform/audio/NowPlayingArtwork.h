#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace kestovane {

// The cover of the item on air, from the first source that gives an image: the item's artwork
// bytes, then its artwork file (read only when it is a regular file of at most 20 MB, since the
// path may come from a drop out of another program), then the first picture of its audio file
// that decodes. Nothing when none does.

// Reads files: call it off the main thread. Any thread.
std::optional<QImage> nowPlayingArtwork(
    const std::optional<QByteArray>& artwork, const std::optional<QString>& artworkPath, const std::optional<QUrl>& mediaURL);

// The same on a worker thread; `done` gets the image on the main thread.
void loadNowPlayingArtwork(std::optional<QByteArray> artwork, std::optional<QString> artworkPath,
    std::optional<QUrl> mediaURL, std::function<void(std::optional<QImage>)> done);

} // namespace kestovane
