/*
 * Builds a page that fills its widget, with one rounded card in the middle holding icon and
 * titles, three lines of text, a divider, and a footnote beside the Continue button. The
 * constructor assembles everything once, using the small functions above it; each of these returns
 * a widget already given a parent, so Qt's parent tree owns and deletes the whole page. The
 * content keeps to one fixed column width and the card is sized from it. After that the code
 * paints the card and passes clicks of the button to the callback.
 */
#include "app/views/EarlyDevelopmentNoticeView.h"
#include "platform/views/CardShadowView.h"
#include "platform/views/TypeScale.h"

#include "app/views/AppBadge.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace kestovane {
namespace {

// The card adds kCardInset on both sides of this column, 560 + 2 * 28 = 616 pixels, and the page
// adds kMargin on both sides of the card, so its layout needs at least 616 + 2 * 32 = 680 pixels
// of width.
constexpr int kColumnWidth = 560;
constexpr int kCardInset = 28;
constexpr int kCardRadius = 18;
constexpr int kMargin = 32;

// The rounded card: control-background fill with a faint separator outline.
class NoticeCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Nothing is painted outside the rounded path, so the corners keep whatever lies behind the
    // card.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A one-pixel pen is centred on its path: the half-pixel inset puts the outline on whole
        // pixels inside the widget. Drawn along rect() itself, half of it would be clipped and the
        // rest blurred by antialiasing.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
        painter.fillPath(shape, palette().color(QPalette::Base));
        QColor separator = palette().color(QPalette::Mid);
        separator.setAlphaF(0.55f);
        painter.setPen(QPen(separator, 1));
        painter.drawPath(shape);
    }
};

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // By default a label guesses whether its text is markup; this shows angle brackets as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QLabel* iconLabel(int size, QWidget* parent)
{
    // Drawn at twice the size and then marked with a pixel ratio of 2: a size of 44 gives an 88 by
    // 88 pixel picture laid out as 44 by 44, which stays sharp on a dense screen.
    QPixmap pixmap(size * 2, size * 2);
    // A new pixmap's contents are undefined, so it is cleared before the icon is drawn over it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QSvgRenderer(QString::fromLatin1(kIconRedResource)).render(&painter);
    // The painter has to let go of the pixmap before it is changed and handed to the label.
    painter.end();
    pixmap.setDevicePixelRatio(2);
    auto* label = new QLabel(parent);
    label->setPixmap(pixmap);
    label->setFixedSize(size, size);
    return label;
}

QWidget* header(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(iconLabel(44, row), 0, Qt::AlignVCenter);
    // Made without a parent: addLayout below gives it to the row's layout, which then owns it.
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    QLabel* title = plainLabel(QStringLiteral("Kestovane Is Still Early"), row);
    QFont titleFont = title->font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    titles->addWidget(TypeScale::fadedLabel(QStringLiteral("Expect sharp edges while the app is still in active development."), TypeScale::caption, row));
    layout->addLayout(titles, 1);
    return row;
}

QWidget* body(QWidget* parent)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const auto addLine = [&](const QString& text, bool bold) {
        QLabel* label = plainLabel(text, column);
        QFont font = label->font();
        font.setPixelSize(13);
        font.setBold(bold);
        label->setFont(font);
        // A wrapped label measures its height for the width it is given: the column's.
        label->setFixedWidth(kColumnWidth);
        // Set as a minimum so that the layout cannot squeeze wrapped lines away. The font must be
        // set before this, because the height is measured with it.
        label->setMinimumHeight(label->heightForWidth(kColumnWidth));
        layout->addWidget(label);
    };
    addLine(QStringLiteral("Kestovane is usable, but it is still early software. Keep backup audio ready for live shows, "
                           "and let us know when something behaves oddly."),
        false);
    addLine(QStringLiteral("The fastest way to help is Support > Submit Feedback."), true);
    addLine(QStringLiteral("You can also press Ctrl+Shift+F from anywhere in the app to open the feedback form."), true);
    return column;
}

} // namespace

EarlyDevelopmentNoticeView::EarlyDevelopmentNoticeView(std::function<void()> onContinue, QWidget* parent)
    : QWidget(parent)
{
    // A child widget paints no background by default; the fill keeps what lies beneath the page
    // from showing through.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    m_card = new NoticeCard(this);
    // The alpha is cut to a whole number: 255 * 0.14 = 35.7 becomes 35. The shadow is given the
    // card's own corner radius, so the two must change together.
    CardShadowView::attach(m_card, {QColor(0, 0, 0, int(255 * 0.14)), kCardRadius, 26, QPoint(0, 10)});
    m_card->setFixedWidth(kColumnWidth + 2 * kCardInset);

    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(kCardInset, kCardInset, kCardInset, kCardInset);
    column->setSpacing(20);
    QWidget* top = header(m_card);
    top->setFixedWidth(kColumnWidth);
    column->addWidget(top);
    column->addWidget(body(m_card));
    auto* divider = new QFrame(m_card);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);

    auto* footer = new QHBoxLayout;
    QLabel* footnote = TypeScale::fadedLabel(QStringLiteral("Feedback goes straight to the Kestovane team."), TypeScale::caption, m_card);
    // The footnote stays on one line; the stretch after it pushes the button to the right edge.
    footnote->setWordWrap(false);
    footer->addWidget(footnote, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    m_continueButton = new QPushButton(QStringLiteral("Continue"), m_card);
    m_continueButton->setDefault(true);
    m_continueButton->setMinimumHeight(32);
    m_continueButton->setMinimumWidth(110);
    m_continueButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: #0A84FF; color: white; border: none; border-radius: 6px; padding: 6px 18px; font-weight: 600; }"
        "QPushButton:pressed { background: #0670DB; }"));
    // The callback moves into the connection, which lasts as long as the button and this view, and
    // it runs again on each click. Calling an empty std::function would throw, so one is skipped
    // and the click does nothing.
    connect(m_continueButton, &QPushButton::clicked, this, [onContinue = std::move(onContinue)] {
        if (onContinue) {
            onContinue();
        }
    });
    footer->addWidget(m_continueButton);
    column->addLayout(footer);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    // Equal stretches above and below keep the card at its own height, centred vertically.
    outer->addStretch(1);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

} // namespace kestovane
