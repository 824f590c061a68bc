/*
 * Draws the status strip for the current imaging cart: an icon tile, a title with a badge, a
 * subtitle and two action buttons on a rounded panel. setContent stores the content, restyles the
 * child widgets from it and asks for a repaint, and paintEvent takes its accent and strengths from
 * the same stored content. The title and subtitle depend on the width as well, so they are fitted
 * again on each resize.
 */
#include "library/views/ImagingPreviewStatusOverlay.h"

#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {
namespace {

constexpr int kOuter = 12;
constexpr int kTileSize = 54;

// Gives a style sheet colour as #AARRGGBB, multiplying the colour's own alpha by the opacity:
// opaque black at 0.1 becomes #19000000.
QString rgba(const QColor& color, double opacity = 1.0)
{
    QColor faded = color;
    faded.setAlphaF(float(color.alphaF() * opacity));
    return faded.name(QColor::HexArgb);
}

// Fits the text on one line: first shrinking the font to 0.8 of its size, then cutting it.
void fitOneLine(QLabel* label, const QString& text, int pixelSize, int width)
{
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    if (QFontMetrics(font).horizontalAdvance(text) > width) {
        // Rounds down to whole pixels: 14 becomes 11 and 11 becomes 8. Every call starts from the
        // full size again, so a text that was shrunk grows back once there is room.
        font.setPixelSize(std::max(1, int(pixelSize * 0.8)));
    }
    label->setFont(font);
    // Measured with the font just chosen. A text that fits comes back unchanged, and the width is
    // at least 1 even before the layout has given the label any.
    label->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(width, 1)));
}

} // namespace

ImagingPreviewStatusOverlay::ImagingPreviewStatusOverlay(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    // Adds the panel's outer inset to the inner padding, so the contents sit inside the shape that
    // paintEvent draws. The bottom has no outer inset.
    row->setContentsMargins(kOuter + 16, kOuter + 12, kOuter + 16, 12);
    row->setSpacing(14);

    m_iconTile = new QLabel(this);
    m_iconTile->setFixedSize(kTileSize, kTileSize);
    m_iconTile->setAlignment(Qt::AlignCenter);
    row->addWidget(m_iconTile);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setMinimumWidth(40);
    // Ignoring the text's own width lets the layout alone decide how wide the label is. Otherwise
    // a long title would push the strip wider, and the cut text would in turn alter the width it
    // was cut for.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont titleFont = m_title->font();
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    QPalette primary = m_title->palette();
    primary.setColor(QPalette::WindowText, namedColor(NamedColor::primaryLabel));
    m_title->setPalette(primary);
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
    QPalette secondary = m_subtitle->palette();
    secondary.setColor(QPalette::WindowText, namedColor(NamedColor::secondaryLabel));
    m_subtitle->setPalette(secondary);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    m_primary = new QPushButton(this);
    m_secondary = new QPushButton(this);
    // Connected once, here. The action is looked up at the time of the click, so new content
    // changes what the button does without reconnecting, and an empty action does nothing.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_content.primaryAction) {
            m_content.primaryAction();
        }
    });
    connect(m_secondary, &QPushButton::clicked, this, [this] {
        if (m_content.secondaryAction) {
            m_content.secondaryAction();
        }
    });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(m_primary);
    buttons->addWidget(m_secondary);
    row->addLayout(buttons);
    // Puts the strip in its inactive state. It needs the labels and buttons made above, so it
    // comes last.
    setContent({});
}

QColor ImagingPreviewStatusOverlay::accent() const
{
    return colorFromHex(m_content.accentHex).value_or(namedColor(NamedColor::accent));
}

void ImagingPreviewStatusOverlay::setContent(Content content)
{
    // Stored before anything else because accent(), syncTexts and paintEvent read m_content.
    m_content = std::move(content);
    const QColor accent = this->accent();
    const bool active = m_content.isActive;
    // The pixmap is made for the screen's pixel ratio, so the icon stays sharp on high-density
    // displays.
    m_iconTile->setPixmap(SymbolIcons::pixmap(m_content.icon, QSize(20, 20),
        active ? accent : namedColor(NamedColor::secondaryLabel), devicePixelRatioF()));
    m_iconTile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(rgba(accent, active ? 0.24 : 0.1)));
    m_badge->setVisible(active);
    m_badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 2px 6px;")
                               .arg(rgba(accent), rgba(accent, 0.14)));

    m_primary->setText(m_content.primaryLabel);
    m_primary->setIcon(SymbolIcons::icon(m_content.primarySystemImage, namedColor(NamedColor::white)));
    m_primary->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                            "padding: 5px 12px; font-weight: 600; }")
                                 .arg(rgba(accent)));
    m_secondary->setText(m_content.secondaryLabel);
    m_secondary->setIcon(SymbolIcons::icon(m_content.secondarySystemImage, namedColor(NamedColor::primaryLabel)));
    m_secondary->setEnabled(m_content.secondaryEnabled);
    m_secondary->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                                              "padding: 4px 12px; } QPushButton:disabled { color: %4; }")
                                   .arg(rgba(namedColor(NamedColor::primaryLabel), 0.08), rgba(namedColor(NamedColor::primaryLabel)),
                                       rgba(namedColor(NamedColor::tertiaryLabel), 0.6), rgba(namedColor(NamedColor::tertiaryLabel))));
    syncTexts();
    // The border and shadow are painted from the content and belong to no child widget, so they
    // need a repaint of their own.
    update();
}

void ImagingPreviewStatusOverlay::syncTexts()
{
    fitOneLine(m_title, m_content.title, 14, m_title->width());
    fitOneLine(m_subtitle, m_content.subtitle, 11, m_subtitle->width());
}

void ImagingPreviewStatusOverlay::resizeEvent(QResizeEvent* event)
{
    // The layout has already placed the labels for the new size at this point, so syncTexts reads
    // their new widths.
    QWidget::resizeEvent(event);
    syncTexts();
}

void ImagingPreviewStatusOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel puts the one-pixel border on pixel centres, where it draws as a crisp line.
    // At the left, for example, the edge lies at 12.5 and the line covers pixel 12.
    const QRectF body = QRectF(rect()).adjusted(kOuter + 0.5, kOuter + 0.5, -kOuter - 0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(body, 10, 10);
    // A soft shadow below the strip, stronger while previewing.
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(m_content.isActive ? 0.12f : 0.05f);
    // The order builds the layers: shadow, panel, then border. The panel is partly transparent, so
    // the shadow and the parent's background show through it a little.
    painter.fillPath(shape.translated(0, 2), shadow);
    painter.fillPath(shape, namedColor(NamedColor::controlBackground, 0.82));
    QColor border = m_content.isActive ? accent() : namedColor(NamedColor::tertiaryLabel);
    // Scales the alpha the colour already has, so a translucent accent gives a fainter border.
    border.setAlphaF(float(border.alphaF() * (m_content.isActive ? 0.35 : 0.4)));
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

} // namespace kestovane
