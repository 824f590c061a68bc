#pragma once

#include "platform/views/PreviewStatusCard.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestovane {

class ArtworkCell;

// The card under the song list while the operator auditions: the selected song's thumbnail,
// title and second line, a "PREVIEWING" badge while the preview sounds, and two buttons. It draws
// what it is given; the music tab decides every value. Main thread only.
class LibraryPreviewStatusOverlay final : public PreviewStatusCard {
    Q_OBJECT
public:
    struct Values {
        bool isActive = false;
        QString accentHex;
        std::optional<QByteArray> albumArt;
        std::optional<QString> albumArtPath;
        std::optional<QString> albumArtCacheKey;
        QString title;
        QString subtitle;
        QString primaryLabel;
        QString primarySystemImage;
        QString secondaryLabel;
        QString secondarySystemImage;
        bool secondaryEnabled = false;
    };

    explicit LibraryPreviewStatusOverlay(QWidget* parent = nullptr);

    void setValues(const Values& values);
    const Values& values() const { return m_values; }
    // The accent: the hex text's colour, else the system accent.
    QColor accentColor() const { return accentFrom(m_values.accentHex); }

signals:
    void primaryTriggered();
    void secondaryTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void fitTexts() override;

private:
    Values m_values;
    ArtworkCell* m_artwork = nullptr;
};

} // namespace kestovane
