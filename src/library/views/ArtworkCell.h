#pragma once

#include "library/views/ArtworkLoad.h"

#include <QWidget>

#include <functional>

namespace kestovane {

// The square album-art thumbnail: the picture scaled to fill, or a music note until it is ready,
// on a faint grey ground with rounded corners.
class ArtworkCell : public QWidget {
    Q_OBJECT
public:
    explicit ArtworkCell(int size, QWidget* parent = nullptr);

    void setArtwork(const std::optional<QByteArray>& albumArt, const std::optional<QString>& albumArtPath,
        const std::optional<QString>& cacheKey);
    const ArtworkLoad& load() const { return m_load; }

    // Paints a thumbnail (or the placeholder) in `rect`; the song table draws its rows with it.
    static void paintArtwork(QPainter& painter, const QRectF& rect, const std::optional<QImage>& image);
    // The rounded square both artwork cells share: `ground` filling it, then the image cropped to
    // fill it, or `placeholder` drawing into it when there is no image.
    static void paintRoundedArtwork(QPainter& painter, const QRectF& rect, const std::optional<QImage>& image,
        const QColor& ground, const std::function<void(QPainter&)>& placeholder);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArtworkLoad m_load;
};

} // namespace kestovane
