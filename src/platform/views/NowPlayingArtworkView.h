#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

class ArtworkImageCache;

// The cover of one log item in a square tile with rounded corners: the picture cut to fill the
// square, or a radio symbol while there is none. The picture is read off the main thread, only
// when the sources change (compared by their identity), and a result for sources that have been
// replaced meanwhile is dropped. Main thread only.
class NowPlayingArtworkView final : public QWidget {
    Q_OBJECT
public:
    // Reads the picture of (artwork bytes, artwork file, audio file) and answers on the main thread.
    using Loader = std::function<void(std::optional<QByteArray>, std::optional<QString>, std::optional<QUrl>,
        std::function<void(std::optional<QImage>)>)>;

    // A tile `size` pixels square; it loads through loadNowPlayingArtwork unless given a loader.
    explicit NowPlayingArtworkView(int size, QWidget* parent = nullptr, Loader loader = {});

    // Shows the cover of an item; the same sources as before load nothing.
    void setArtwork(const std::optional<QByteArray>& albumArt, const std::optional<QString>& albumArtPath,
        const std::optional<QUrl>& sourceURL);

    // "data:<byte count>:<hash>" for bytes, else "path:<path>", else "source:<file path>", else "no-art".
    static QString artworkIdentity(const std::optional<QByteArray>& albumArt, const std::optional<QString>& albumArtPath,
        const std::optional<QUrl>& sourceURL);

    // Pictures are first looked up in `cache` (shared by views that show the same sources over and
    // over) and stored there once read.
    void setImageCache(std::shared_ptr<ArtworkImageCache> cache) { m_cache = std::move(cache); }

    const std::optional<QImage>& image() const { return m_image; }
    // The identity whose picture is loading or shown; none without sources.
    const std::optional<QString>& activeArtworkIdentity() const { return m_activeIdentity; }
    // How many loads the view has started.
    int loadCount() const { return m_loadCount; }

    QSize sizeHint() const override { return QSize(m_size, m_size); }
    // A tile of another size; the picture held is drawn to fill it.
    void setTileSize(int size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
    Loader m_loader;
    std::shared_ptr<ArtworkImageCache> m_cache;
    std::optional<QImage> m_image;
    std::optional<QString> m_activeIdentity;
    bool m_hasSources = false;
    std::optional<QByteArray> m_lastAlbumArt;
    std::optional<QString> m_lastAlbumArtPath;
    std::optional<QUrl> m_lastSourceURL;
    int m_loadCount = 0;
};

} // namespace kestovane
