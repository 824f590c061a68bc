#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kestovane {

// The strip under the imaging carts: which cart is current, whether preview mode runs, and two
// buttons (start or stop the preview, add to the log). It shows what it is given and keeps no
// state of its own. Main thread only.
class ImagingPreviewStatusOverlay final : public QWidget {
    Q_OBJECT
public:
    struct Content {
        bool isActive = false;
        QString icon;
        QString accentHex;
        QString title;
        QString subtitle;
        QString primaryLabel;
        QString primarySystemImage;
        std::function<void()> primaryAction;
        QString secondaryLabel;
        QString secondarySystemImage;
        std::function<void()> secondaryAction;
        bool secondaryEnabled = false;
    };

    explicit ImagingPreviewStatusOverlay(QWidget* parent = nullptr);

    void setContent(Content content);
    const Content& content() const { return m_content; }
    // The accent read from the hex text, else the application's accent.
    QColor accent() const;

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* badge() const { return m_badge; }
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* secondaryButton() const { return m_secondary; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncTexts();

    Content m_content;
    QLabel* m_iconTile = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_badge = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_secondary = nullptr;
};

} // namespace kestovane
