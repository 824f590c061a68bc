#pragma once

#include <QImage>
#include <QWidget>

namespace kestovane {

// The 150-pixel artwork square of the track information sheet: the image cropped to fill it, with
// rounded corners, or the placeholder (a faint square with a note) while there is none.
class CatalogArtworkSquare final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 150;

    explicit CatalogArtworkSquare(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    bool showsImage() const { return !m_image.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

} // namespace kestovane
