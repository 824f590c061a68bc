/*
 * Shows what is being auditioned as a card with thumbnail, texts, badge and two buttons. The
 * constructor builds the parts once, and setValues then stores a full set of values and pushes
 * them into the child widgets. Fitting the texts and painting both read the stored values again,
 * so they can run at any time without new input. Button clicks are only passed on as signals.
 */
#include "library/views/LibraryPreviewStatusOverlay.h"

#include "library/views/ArtworkCell.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace kestovane {

namespace {

constexpr int kTitlePixelSize = 14;
// Long titles shrink to this share of their size before they are cut.
constexpr double kMinimumTitleScale = 0.8;

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

LibraryPreviewStatusOverlay::LibraryPreviewStatusOverlay(QWidget* parent)
    : PreviewStatusCard(parent)
{
    m_artwork = new ArtworkCell(48, this);
    m_artwork->setFixedSize(48, 48);
    row()->addWidget(m_artwork);

    addTextColumn();
    QFont caption = subtitleLabel()->font();
    caption.setPixelSize(11);
    subtitleLabel()->setFont(caption);
    subtitleLabel()->setStyleSheet(QStringLiteral("color: %1;").arg(namedColor(NamedColor::secondaryLabel).name(QColor::HexArgb)));

    connect(primaryButton(), &QPushButton::clicked, this, &LibraryPreviewStatusOverlay::primaryTriggered);
    connect(secondaryButton(), &QPushButton::clicked, this, &LibraryPreviewStatusOverlay::secondaryTriggered);
    row()->addWidget(primaryButton());
    row()->addWidget(secondaryButton());

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(10);
    // The effect must be installed before setValues runs, since that call colours it through
    // graphicsEffect(). The widget owns the effect from here on.
    setGraphicsEffect(shadow);
    setValues({});
}

void LibraryPreviewStatusOverlay::setValues(const Values& values)
{
    m_values = values;
    const QColor accent = accentColor();
    m_artwork->setArtwork(values.albumArt, values.albumArtPath, values.albumArtCacheKey);
    badge()->setVisible(values.isActive);
    badge()->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 2px 6px;")
                               .arg(accent.name(), withAlpha(accent, 0.14).name(QColor::HexArgb)));
    primaryButton()->setText(values.primaryLabel);
    primaryButton()->setIcon(SymbolIcons::icon(values.primarySystemImage, Qt::white, QSize(11, 11)));
    primaryButton()->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; padding: 3px 9px; }").arg(accent.name()));
    secondaryButton()->setText(values.secondaryLabel);
    secondaryButton()->setIcon(SymbolIcons::icon(values.secondarySystemImage, namedColor(NamedColor::primaryLabel), QSize(11, 11)));
    secondaryButton()->setEnabled(values.secondaryEnabled);
    // The cast relies on the constructor's drop shadow still being the installed effect; replacing
    // it with another kind would break this line. The shadow is stronger while the preview is
    // active.
    static_cast<QGraphicsDropShadowEffect*>(graphicsEffect())->setColor(withAlpha(Qt::black, values.isActive ? 0.12 : 0.05));
    fitTexts();
    update();
}

// Works from the stored texts rather than the labels, which may already hold a cut version. The
// title starts again at full size each time, so it can grow back when the card gets wider.
void LibraryPreviewStatusOverlay::fitTexts()
{
    // One line: shrink to 80 % first, then cut.
    QLabel* title = titleLabel();
    QFont font = title->font();
    font.setPixelSize(kTitlePixelSize);
    font.setWeight(QFont::DemiBold);
    const int room = std::max(title->width(), 1);
    if (QFontMetrics(font).horizontalAdvance(m_values.title) > room) {
        // 14 * 0.8 + 0.5 is 11.7, which the cast cuts to 11 pixels.
        font.setPixelSize(int(kTitlePixelSize * kMinimumTitleScale + 0.5));
    }
    title->setFont(font);
    title->setText(QFontMetrics(font).elidedText(m_values.title, Qt::ElideRight, room));
    title->setToolTip(m_values.title);
    QLabel* subtitle = subtitleLabel();
    subtitle->setText(subtitle->fontMetrics().elidedText(m_values.subtitle, Qt::ElideRight, std::max(subtitle->width(), 1)));
}

void LibraryPreviewStatusOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = accentColor();
    paintCard(painter, cardShape(),
        m_values.isActive ? withAlpha(accent, 0.35) : namedColor(NamedColor::tertiaryLabel, 0.4));
    if (m_values.isActive) {
        // The 48 pixel thumbnail grows to 54 and the path is inset to 52. The 2 pixel pen is
        // centred on the path, so the ring fills the outer edge and leaves a 1 pixel gap around
        // the picture.
        const QRect art = m_artwork->geometry().adjusted(-3, -3, 3, 3);
        QPainterPath ring;
        ring.addRoundedRect(QRectF(art).adjusted(1, 1, -1, -1), 8, 8);
        painter.setPen(QPen(withAlpha(accent, 0.5), 2));
        painter.drawPath(ring);
    }
}

} // namespace kestovane
