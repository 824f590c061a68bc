#include "library/views/LibraryPreviewStatusOverlay.h"

#include "library/views/ArtworkCell.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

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
    : QFrame(parent)
{
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(12 + 16, 12 + 12, 12 + 16, 12);
    outer->setSpacing(14);
    m_artwork = new ArtworkCell(48, this);
    m_artwork->setFixedSize(48, 48);
    outer->addWidget(m_artwork);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(m_title, 1);
    m_badge = new QLabel(QStringLiteral("PREVIEWING"), this);
    QFont badgeFont = m_badge->font();
    badgeFont.setPixelSize(10);
    badgeFont.setBold(true);
    m_badge->setFont(badgeFont);
    titleRow->addWidget(m_badge);
    texts->addLayout(titleRow);
    m_subtitle = new QLabel(this);
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont caption = m_subtitle->font();
    caption.setPixelSize(11);
    m_subtitle->setFont(caption);
    m_subtitle->setStyleSheet(QStringLiteral("color: %1;").arg(namedColor(NamedColor::secondaryLabel).name(QColor::HexArgb)));
    texts->addWidget(m_subtitle);
    outer->addLayout(texts, 1);

    m_primary = new QPushButton(this);
    m_secondary = new QPushButton(this);
    connect(m_primary, &QPushButton::clicked, this, &LibraryPreviewStatusOverlay::primaryTriggered);
    connect(m_secondary, &QPushButton::clicked, this, &LibraryPreviewStatusOverlay::secondaryTriggered);
    outer->addWidget(m_primary);
    outer->addWidget(m_secondary);

    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 2);
    shadow->setBlurRadius(10);
    setGraphicsEffect(shadow);
    setValues({});
}

QColor LibraryPreviewStatusOverlay::accentColor() const
{
    return colorFromHex(m_values.accentHex).value_or(namedColor(NamedColor::accent));
}

void LibraryPreviewStatusOverlay::setValues(const Values& values)
{
    m_values = values;
    const QColor accent = accentColor();
    m_artwork->setArtwork(values.albumArt, values.albumArtPath, values.albumArtCacheKey);
    m_badge->setVisible(values.isActive);
    m_badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 2px 6px;")
                               .arg(accent.name(), withAlpha(accent, 0.14).name(QColor::HexArgb)));
    m_primary->setText(values.primaryLabel);
    m_primary->setIcon(SymbolIcons::icon(values.primarySystemImage, Qt::white, QSize(11, 11)));
    m_primary->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; padding: 3px 9px; }").arg(accent.name()));
    m_secondary->setText(values.secondaryLabel);
    m_secondary->setIcon(SymbolIcons::icon(values.secondarySystemImage, namedColor(NamedColor::primaryLabel), QSize(11, 11)));
    m_secondary->setEnabled(values.secondaryEnabled);
    static_cast<QGraphicsDropShadowEffect*>(graphicsEffect())->setColor(withAlpha(Qt::black, values.isActive ? 0.12 : 0.05));
    elideTexts();
    update();
}

void LibraryPreviewStatusOverlay::elideTexts()
{
    // One line: shrink to 80 % first, then cut.
    QFont font = m_title->font();
    font.setPixelSize(kTitlePixelSize);
    font.setWeight(QFont::DemiBold);
    const int room = std::max(m_title->width(), 1);
    if (QFontMetrics(font).horizontalAdvance(m_values.title) > room) {
        font.setPixelSize(int(kTitlePixelSize * kMinimumTitleScale + 0.5));
    }
    m_title->setFont(font);
    m_title->setText(QFontMetrics(font).elidedText(m_values.title, Qt::ElideRight, room));
    m_title->setToolTip(m_values.title);
    m_subtitle->setText(m_subtitle->fontMetrics().elidedText(m_values.subtitle, Qt::ElideRight, std::max(m_subtitle->width(), 1)));
}

void LibraryPreviewStatusOverlay::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    elideTexts();
}

void LibraryPreviewStatusOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(12.5, 12.5, -12.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 10, 10);
    painter.fillPath(shape, namedColor(NamedColor::controlBackground, 0.82));
    const QColor accent = accentColor();
    painter.setPen(QPen(m_values.isActive ? withAlpha(accent, 0.35) : namedColor(NamedColor::tertiaryLabel, 0.4), 1));
    painter.drawPath(shape);
    if (m_values.isActive) {
        const QRect art = m_artwork->geometry().adjusted(-3, -3, 3, 3);
        QPainterPath ring;
        ring.addRoundedRect(QRectF(art).adjusted(1, 1, -1, -1), 8, 8);
        painter.setPen(QPen(withAlpha(accent, 0.5), 2));
        painter.drawPath(ring);
    }
}

} // namespace kestovane
