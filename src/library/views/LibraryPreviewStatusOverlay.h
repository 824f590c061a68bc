#pragma once

#include <QByteArray>
#include <QFrame>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace kestovane {

class ArtworkCell;

// The card under the song list while the operator auditions: the selected song's thumbnail,
// title and second line, a "PREVIEWING" badge while the preview sounds, and two buttons. It draws
// what it is given; the music tab decides every value. Main thread only.
class LibraryPreviewStatusOverlay final : public QFrame {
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
    QColor accentColor() const;

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* badge() const { return m_badge; }
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* secondaryButton() const { return m_secondary; }

signals:
    void primaryTriggered();
    void secondaryTriggered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideTexts();

    Values m_values;
    ArtworkCell* m_artwork = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_secondary = nullptr;
};

} // namespace kestovane
