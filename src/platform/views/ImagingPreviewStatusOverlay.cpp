/*
 * Fills one strip with an icon tile, a text column and two buttons, and redraws it from a single
 * stored Content. The constructor builds the widgets once and then applies an empty content, and
 * setContent later pushes new values into the same widgets. Texts go through fitTexts, which
 * measures them against the labels' present widths. paintEvent reads the stored content directly
 * for the shadow and border, so setContent has to end by asking for a repaint.
 */
#include "platform/views/ImagingPreviewStatusOverlay.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace kestovane {
namespace {

constexpr int kTileSize = 54;

// Scales the alpha the colour already has instead of replacing it, so translucent label colours
// stay in proportion: tertiaryLabel has alpha 77, and at 0.6 it comes out as 46, written "#2e"
// before the colour digits. The alpha-first hex form is one that Qt style sheets read.
QString styleSheetArgb(const QColor& color, double opacity = 1.0)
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
        // The result is truncated: 14 becomes 11 and 11 becomes 8. The lower bound of 1 matters
        // because a font refuses a pixel size of zero or less.
        font.setPixelSize(std::max(1, int(pixelSize * 0.8)));
    }
    label->setFont(font);
    // Measured with the font just chosen, so a text that fits after shrinking is not cut.
    label->setText(QFontMetrics(font).elidedText(text, Qt::ElideRight, std::max(width, 1)));
}

} // namespace

ImagingPreviewStatusOverlay::ImagingPreviewStatusOverlay(QWidget* parent)
    : PreviewStatusCard(parent)
{
    m_iconTile = new QLabel(this);
    m_iconTile->setFixedSize(kTileSize, kTileSize);
    m_iconTile->setAlignment(Qt::AlignCenter);
    row()->addWidget(m_iconTile);

    addTextColumn();
    QLabel* title = titleLabel();
    // An explicit minimum takes the place of the label's own size hint in the layout, so a long
    // title can be squeezed down to 40 pixels.
    title->setMinimumWidth(40);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    QPalette primary = title->palette();
    primary.setColor(QPalette::WindowText, namedColor(NamedColor::primaryLabel));
    title->setPalette(primary);
    QPalette secondary = subtitleLabel()->palette();
    secondary.setColor(QPalette::WindowText, namedColor(NamedColor::secondaryLabel));
    subtitleLabel()->setPalette(secondary);

    // Both connections look up the action in m_content at the moment of the click, so they are
    // made once and serve whatever content is current. The test is needed because calling an empty
    // std::function throws.
    connect(primaryButton(), &QPushButton::clicked, this, [this] {
        if (m_content.primaryAction) {
            m_content.primaryAction();
        }
    });
    connect(secondaryButton(), &QPushButton::clicked, this, [this] {
        if (m_content.secondaryAction) {
            m_content.secondaryAction();
        }
    });
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(primaryButton());
    buttons->addWidget(secondaryButton());
    row()->addLayout(buttons);
    setContent({});
}

void ImagingPreviewStatusOverlay::setContent(Content content)
{
    // Stored before anything else: accent() reads the hex text from m_content, and fitTexts takes
    // its title and subtitle from there.
    m_content = std::move(content);
    const QColor accent = this->accent();
    const bool active = m_content.isActive;
    m_iconTile->setPixmap(SymbolIcons::pixmap(m_content.icon, QSize(20, 20),
        active ? accent : namedColor(NamedColor::secondaryLabel), devicePixelRatioF()));
    // The wash keeps the accent's hue in both states, at 0.24 while active and 0.1 while idle;
    // only the symbol turns grey when idle.
    m_iconTile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(styleSheetArgb(accent, active ? 0.24 : 0.1)));
    badge()->setVisible(active);
    badge()->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 7px; padding: 2px 6px;")
                               .arg(styleSheetArgb(accent), styleSheetArgb(accent, 0.14)));

    QPushButton* primary = primaryButton();
    primary->setText(m_content.primaryLabel);
    primary->setIcon(SymbolIcons::icon(m_content.primarySystemImage, namedColor(NamedColor::white)));
    primary->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px; "
                                          "padding: 5px 12px; font-weight: 600; }")
                               .arg(styleSheetArgb(accent)));
    QPushButton* secondary = secondaryButton();
    secondary->setText(m_content.secondaryLabel);
    secondary->setIcon(SymbolIcons::icon(m_content.secondarySystemImage, namedColor(NamedColor::primaryLabel)));
    // Only the second button can be disabled through the content; the first one stays clickable
    // and does nothing when it has no action.
    secondary->setEnabled(m_content.secondaryEnabled);
    secondary->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                                            "padding: 4px 12px; } QPushButton:disabled { color: %4; }")
                                 .arg(styleSheetArgb(namedColor(NamedColor::primaryLabel), 0.08), styleSheetArgb(namedColor(NamedColor::primaryLabel)),
                                     styleSheetArgb(namedColor(NamedColor::tertiaryLabel), 0.6), styleSheetArgb(namedColor(NamedColor::tertiaryLabel))));
    fitTexts();
    update();
}

void ImagingPreviewStatusOverlay::fitTexts()
{
    // Starts from the full texts in m_content and not from what the labels show, so a title cut at
    // a narrow width comes back whole when this runs again at a wider one.
    fitOneLine(titleLabel(), m_content.title, 14, titleLabel()->width());
    fitOneLine(subtitleLabel(), m_content.subtitle, 11, subtitleLabel()->width());
}

void ImagingPreviewStatusOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = cardShape();
    // A soft shadow below the strip, stronger while previewing.
    QColor shadow(0, 0, 0);
    shadow.setAlphaF(m_content.isActive ? 0.12f : 0.05f);
    // Filled before the card is painted, so that the card lies over the shadow.
    painter.fillPath(shape.translated(0, 2), shadow);
    QColor border = m_content.isActive ? accent() : namedColor(NamedColor::tertiaryLabel);
    // Again a factor on the colour's own alpha: the idle border is 77 times 0.4, about 31 of 255.
    border.setAlphaF(float(border.alphaF() * (m_content.isActive ? 0.35 : 0.4)));
    paintCard(painter, shape, border);
}

} // namespace kestovane
