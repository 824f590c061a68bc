/*
 * Builds and paints what the preview cards share, leaving their looks and text fitting to
 * subclasses. The constructor makes only the row; the labels and buttons come with
 * addTextColumn(), and until then their accessors return null. cardShape() gives the outline that
 * paintCard() fills and strokes.
 */
#include "platform/views/PreviewStatusCard.h"

#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/NamedColor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

PreviewStatusCard::PreviewStatusCard(QWidget* parent)
    : QFrame(parent)
{
    m_row = new QHBoxLayout(this);
    // With kOuter at 12 the margins are 28, 24, 28 and 12. The bottom has no outer part because
    // the card reaches the widget's lower edge.
    m_row->setContentsMargins(kOuter + 16, kOuter + 12, kOuter + 16, 12);
    m_row->setSpacing(14);
}

void PreviewStatusCard::addTextColumn()
{
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    // Ignored takes the text's length out of the layout, so a long title cannot widen the card;
    // the stretch gives it the room the badge leaves.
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
    texts->addWidget(m_subtitle);
    m_row->addLayout(texts, 1);

    m_primary = new QPushButton(this);
    m_secondary = new QPushButton(this);
}

QColor PreviewStatusCard::accentFrom(const QString& hex)
{
    return colorFromHex(hex).value_or(namedColor(NamedColor::accent));
}

QPainterPath PreviewStatusCard::cardShape() const
{
    // The half pixel centres the 1-pixel border on whole pixels: a widget 400 wide gets a card
    // from 12.5 to 387.5.
    const QRectF card = QRectF(rect()).adjusted(kOuter + 0.5, kOuter + 0.5, -kOuter - 0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(card, 10, 10);
    return shape;
}

void PreviewStatusCard::paintCard(QPainter& painter, const QPainterPath& shape, const QColor& border) const
{
    painter.fillPath(shape, namedColor(NamedColor::controlBackground, 0.82));
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
}

void PreviewStatusCard::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    fitTexts();
}

} // namespace kestovane
