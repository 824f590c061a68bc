#pragma once

#include "platform/views/PreviewStatusCard.h"

#include <QString>

#include <functional>

class QLabel;

namespace kestovane {

// The strip under the rows of a category tab (imaging carts, voice tracks): which item is
// current, whether preview mode runs, and two
// buttons (start or stop the preview, add to the log). It shows what it is given and keeps no
// state of its own. Main thread only.
class ImagingPreviewStatusOverlay final : public PreviewStatusCard {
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
    QColor accent() const { return accentFrom(m_content.accentHex); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void fitTexts() override;

private:
    Content m_content;
    QLabel* m_iconTile = nullptr;
};

} // namespace kestovane
