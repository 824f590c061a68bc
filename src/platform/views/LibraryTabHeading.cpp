/*
 * Lays out a round symbol beside a title and a count line. setContent supplies the texts and the
 * colour, and setCompact changes the sizes. Both end up in paintCircle, which combines the stored
 * wash and the stored size, so either can be called first without undoing the other.
 */
#include "platform/views/LibraryTabHeading.h"

#include "platform/views/NamedColor.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kestovane {

LibraryTabHeading::LibraryTabHeading(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(46, 46);
    m_icon->setAlignment(Qt::AlignCenter);
    row->addWidget(m_icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    m_title = TypeScale::label(QString(), TextStyle{22, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), this);
    // Ignoring the text's width keeps a long title from forcing the heading wider.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_title);
    m_count = TypeScale::label(QString(), TextStyle{11}, namedColor(NamedColor::secondaryLabel), this);
    titles->addWidget(m_count);
    row->addLayout(titles, 1);
}

void LibraryTabHeading::setContent(const QString& symbol, const QColor& color, const QString& title, const QString& count)
{
    m_icon->setPixmap(SymbolIcons::pixmap(SymbolIcons::knownSymbolOrFallback(symbol), QSize(20, 20), color, devicePixelRatioF()));
    m_wash = color;
    // An opaque colour gives a wash with an alpha of about 41 of 255.
    m_wash.setAlphaF(float(color.alphaF() * 0.16));
    paintCircle();
    m_title->setText(title);
    m_count->setText(count);
}

void LibraryTabHeading::paintCircle()
{
    // A radius of half the side makes the square label a circle: 23 for 46 pixels, 15 for 30.
    m_icon->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(styleSheetColor(m_wash)).arg(m_iconSize / 2));
}

void LibraryTabHeading::setCompact(bool compact)
{
    m_iconSize = compact ? 30 : 46;
    m_icon->setFixedSize(m_iconSize, m_iconSize);
    paintCircle();
    // Only the title changes its font; the count line stays at 11.
    m_title->setFont(TypeScale::font(TextStyle{compact ? 16 : 22, QFont::DemiBold}, m_title->font()));
}

} // namespace kestovane
