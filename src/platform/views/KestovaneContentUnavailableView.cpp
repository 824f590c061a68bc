/*
 * Stacks a symbol, a headline and an explanation between two equal stretches, which keep the group
 * vertically centred. The constructor sets all texts, fonts and colours once. Afterwards only
 * resizeEvent changes anything, switching between a roomy and a tight arrangement by the widget's
 * own height.
 */
#include "platform/views/KestovaneContentUnavailableView.h"

#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestovane {

namespace {

constexpr int kSymbolSize = 40;
// The height the whole state takes with its symbol.
constexpr int kRoomyHeight = 150;

// Wrapping lets a long text grow downwards instead of forcing the view wider. The parent owns the
// label.
QLabel* centredLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// Keeps the alpha, which the label colours depend on: secondaryLabel becomes "color: #99ebebf5;".
QString colorStyle(const QColor& color)
{
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

} // namespace

KestovaneContentUnavailableView::KestovaneContentUnavailableView(
    const QString& title, const QString& systemImage, const QString& description, QWidget* parent)
    : QWidget(parent)
    , m_title(title)
    , m_systemImage(systemImage)
    , m_description(description)
{
    // Kept as a member, like the layout below, because resizeEvent needs both again.
    auto* symbol = m_symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("symbol"));
    symbol->setAlignment(Qt::AlignHCenter);
    symbol->setPixmap(SymbolIcons::pixmap(systemImage, QSize(kSymbolSize, kSymbolSize),
        namedColor(NamedColor::secondaryLabel), devicePixelRatioF()));

    QLabel* headline = centredLabel(title, this);
    headline->setObjectName(QStringLiteral("title"));
    QFont headlineFont = headline->font();
    headlineFont.setPixelSize(17);
    headlineFont.setBold(true);
    headline->setFont(headlineFont);
    headline->setStyleSheet(colorStyle(namedColor(NamedColor::primaryLabel)));

    QLabel* explanation = centredLabel(description, this);
    explanation->setObjectName(QStringLiteral("description"));
    explanation->setStyleSheet(colorStyle(namedColor(NamedColor::secondaryLabel)));

    auto* layout = m_layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(symbol);
    layout->addSpacing(4);
    layout->addWidget(headline);
    layout->addWidget(explanation);
    layout->addStretch(1);
}

// Given less height than the whole state needs (a short table), the symbol goes and the margins
// narrow, so the headline and the explanation still read whole instead of lying on each other.
void KestovaneContentUnavailableView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool roomy = height() >= kRoomyHeight;
    // A hidden widget takes no room in a layout, so this frees the symbol's whole height for the
    // texts.
    m_symbol->setVisible(roomy);
    const int margin = roomy ? 24 : 4;
    // At a height of 150 or more every margin is 24. At 149 the top and bottom drop to 4 and the
    // sides to 4 + 8 = 12, so the texts keep some distance from the edges.
    m_layout->setContentsMargins(margin + (roomy ? 0 : 8), margin, margin + (roomy ? 0 : 8), margin);
    m_layout->setSpacing(roomy ? 8 : 2);
}

} // namespace kestovane
