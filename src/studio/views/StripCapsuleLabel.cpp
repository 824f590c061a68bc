/*
 * Draws a short text on a capsule, with an optional dot or symbol in front, and works out the room
 * it needs. Three factory functions fill in font, colours and padding; sizeHint() and paintEvent()
 * then read those fields, so one painter serves all the looks. Both measure with the same font on
 * the same device and have to add up the same parts: if one counts a gap the other leaves out,
 * text is cut although the capsule got its full width.
 */
#include "studio/views/StripCapsuleLabel.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestovane {

namespace {

constexpr int kPadX = 8;
constexpr int kSymbolGap = 4;
constexpr int kCapsuleDotSize = 7;
constexpr int kDotGap = 6;

QFont badgeFont()
{
    QFont font = TypeScale::fixedWidthFont();
    font.setPixelSize(10);
    font.setWeight(QFont::Black);
    return font;
}

} // namespace

StripCapsuleLabel::StripCapsuleLabel(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

StripCapsuleLabel* StripCapsuleLabel::badge(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new StripCapsuleLabel(parent);
    label->m_font = badgeFont();
    label->m_text = text;
    // A new label's text colour is invalid, so a valid colour gets past the early return and sets
    // the capsule's fill as well.
    label->setBadgeColor(color);
    return label;
}

StripCapsuleLabel* StripCapsuleLabel::chip(const QString& symbol, QWidget* parent)
{
    auto* label = new StripCapsuleLabel(parent);
    label->m_symbol = symbol;
    // An album name may be long: a chip gives way and cuts its text.
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    label->m_font.setPixelSize(11);
    label->m_font.setWeight(QFont::Medium);
    label->m_textColor = namedColor(NamedColor::secondaryLabel);
    label->m_fill = QColor::fromRgbF(1, 1, 1, 0.055f);
    return label;
}

StripCapsuleLabel* StripCapsuleLabel::livePill(QWidget* parent)
{
    auto* label = new StripCapsuleLabel(parent);
    label->m_font = badgeFont();
    label->m_text = QStringLiteral("LIVE");
    label->m_textColor = namedColor(NamedColor::white);
    label->m_fill = QColor::fromRgbF(0, 0, 0, 0.62f);
    label->m_dotColor = namedColor(NamedColor::red);
    label->m_padY = 5;
    return label;
}

void StripCapsuleLabel::setText(const QString& text)
{
    if (text != m_text) {
        m_text = text;
        // Only a label with a symbol gets a tooltip, which keeps the whole text readable when the
        // capsule cuts it.
        setToolTip(m_symbol.isEmpty() ? QString() : text);
        // The wanted width follows the text, so the layout has to ask for sizeHint() again;
        // update() alone would repaint at the old size.
        updateGeometry();
        update();
    }
}

void StripCapsuleLabel::setBadgeColor(const QColor& color)
{
    if (color == m_textColor) {
        return;
    }
    m_textColor = color;
    m_fill = color;
    m_fill.setAlphaF(0.16f);
    update();
}

QSize StripCapsuleLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_font, this);
    double width = 2 * kPadX + metrics.horizontalAdvance(m_text);
    if (!m_symbol.isEmpty()) {
        width += metrics.height() + (m_text.isEmpty() ? 0 : kSymbolGap);
    }
    if (m_dotColor.isValid()) {
        width += kCapsuleDotSize + kDotGap;
    }
    // Rounds up and adds a spare point: an advance of 40.3 without dot or symbol gives 56.3, then
    // 57, then 58, which leaves 42 for the text.
    return QSize(int(std::ceil(width)) + 1, int(std::ceil(metrics.height())) + 2 * m_padY);
}

QSize StripCapsuleLabel::minimumSizeHint() const
{
    const QFontMetricsF metrics(m_font, this);
    const int line = int(std::ceil(metrics.height()));
    // Room for the paddings and a square one line high, the size of the symbol, and none for the
    // text. A layout goes this low only for a chip, as the Fixed policy holds the others at
    // sizeHint().
    return QSize(2 * kPadX + line, line + 2 * m_padY);
}

void StripCapsuleLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double radius = box.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(box, radius, radius);
    painter.fillPath(capsule, m_fill);
    const QFontMetricsF metrics(m_font, this);
    QRectF content = box.adjusted(kPadX, m_padY, -kPadX, -m_padY);
    if (m_dotColor.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_dotColor);
        painter.drawEllipse(QRectF(content.left(), content.center().y() - kCapsuleDotSize / 2.0, kCapsuleDotSize, kCapsuleDotSize));
        // Dot and symbol each move the left edge on, so the text gets what is left.
        content.setLeft(content.left() + kCapsuleDotSize + kDotGap);
    }
    if (!m_symbol.isEmpty()) {
        const double side = metrics.height();
        SymbolIcons::paint(painter, QRectF(content.left(), content.top(), side, side), m_symbol, m_textColor);
        content.setLeft(content.left() + side + kSymbolGap);
    }
    painter.setFont(m_font);
    painter.setPen(m_textColor);
    // The half point of tolerance keeps rounding from cutting a text that fits.
    const bool fits = metrics.horizontalAdvance(m_text) <= content.width() + 0.5;
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, fits ? m_text : metrics.elidedText(m_text, Qt::ElideRight, content.width()));
}

} // namespace kestovane
