/*
 * Lays out the summary blocks once and fills them from a StatisticsModel. The constructor creates
 * the widgets through the make functions and then renders an empty model; later calls to render
 * replace the texts, the bar's fill and the tint in place. The panel keeps no model, only the
 * tint, which its own paintEvent needs for the backdrop. SplitBar and Dot are passive: they draw
 * the last value they were given.
 */
#include "statistics/views/StatisticsSummaryPanel.h"

#include "onboarding/views/OnboardingLabels.h"
#include "statistics/views/StatisticsText.h"
#include "platform/views/WrappingTextLabel.h"
#include "platform/views/NamedColor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestovane {

// A capsule track with the song share filled from its leading edge.
class StatisticsSummaryPanel::SplitBar final : public QWidget {
public:
    explicit SplitBar(QWidget* parent)
        : QWidget(parent)
    {
        // The width is the same constant that the model's splitFillWidth takes as its default, so
        // the fill can be passed on in pixels without scaling.
        setFixedSize(int(StatisticsModel::kSplitBarWidth), 10);
    }

    void setFillWidth(double width)
    {
        if (width == m_fill) {
            return;
        }
        m_fill = width;
        update();
    }
    double fillWidth() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        const double radius = track.height() / 2;
        QPainterPath trackShape;
        trackShape.addRoundedRect(track, radius, radius);
        painter.fillPath(trackShape, namedColor(NamedColor::secondaryLabel, 0.12));
        // Limits the fill to the track, so a larger value still ends at its rounded end.
        const QRectF fill(track.left(), track.top(), std::min(m_fill, track.width()), track.height());
        // The gradient runs over the filled part rather than the track, so the fill goes from
        // green to orange at any length.
        QLinearGradient gradient(fill.topLeft(), fill.topRight());
        gradient.setColorAt(0, namedColor(NamedColor::green, 0.9));
        gradient.setColorAt(1, namedColor(NamedColor::orange, 0.8));
        QPainterPath fillShape;
        fillShape.addRoundedRect(fill, radius, radius);
        painter.fillPath(fillShape, gradient);
    }

private:
    // Matches the smallest fill the model gives, so the bar has a visible start even before the
    // first render.
    double m_fill = StatisticsModel::kSplitBarMinimumFill;
};

// The small round mark before the rotation label.
class StatisticsSummaryPanel::Dot final : public QWidget {
public:
    explicit Dot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(10, 10);
    }
    // Repaints without comparing, since render calls it only when the tint has changed.
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

StatisticsSummaryPanel::StatisticsSummaryPanel(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);
    row->setSpacing(18);
    row->addWidget(makeSummaryBlock(), 1);
    auto* divider = new QFrame(this);
    divider->setFixedSize(1, 74);
    // The window colour set below is painted only when the widget fills its own background.
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, namedColor(NamedColor::separator));
    divider->setPalette(dividerPalette);
    row->addWidget(divider, 0, Qt::AlignVCenter);
    row->addWidget(makeSplitBlock(), 0, Qt::AlignVCenter);
    row->addWidget(makeBusyHourBlock(), 0, Qt::AlignVCenter);
    // Has to come last, because render uses the widgets made above without checking them. m_tint
    // is still an invalid colour here, which differs from any valid one, so this first call also
    // colours the heading and the dot.
    render(StatisticsModel());
}

QWidget* StatisticsSummaryPanel::makeSummaryBlock()
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_heading = OnboardingLabels::text(QStringLiteral("SUMMARY"), OnboardingLabels::kCaption, block, QFont::Bold);
    column->addWidget(m_heading);
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    m_dot = new Dot(block);
    line->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_rotation = OnboardingLabels::text(QString(), 34, block, QFont::Bold);
    line->addWidget(m_rotation, 1);
    column->addLayout(line);
    // Artist names come from the history: a long one wraps instead of widening the sheet.
    m_caption = StatisticsText::wrappingCaption(block);
    column->addWidget(m_caption);
    return block;
}

// The label is created here and handed back through the reference, so one function can fill both
// m_split and m_busyHour. The footer arrives with the panel as its parent and moves to the block
// when it is added to the layout.
QWidget* StatisticsSummaryPanel::makeFigureBlock(const QString& heading, QLabel*& figure, QWidget* footer)
{
    auto* block = new QWidget(this);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(StatisticsText::captionHeading(heading, block), 0, Qt::AlignRight);
    figure = StatisticsText::figure(block);
    column->addWidget(figure, 0, Qt::AlignRight);
    column->addWidget(footer, 0, Qt::AlignRight);
    return block;
}

QWidget* StatisticsSummaryPanel::makeSplitBlock()
{
    // The bar must exist before the call below, which takes it as the footer.
    m_splitBar = new SplitBar(this);
    return makeFigureBlock(QStringLiteral("Song / Imaging Split"), m_split, m_splitBar);
}

QWidget* StatisticsSummaryPanel::makeBusyHourBlock()
{
    m_loggedPlays = OnboardingLabels::secondary(QString(), OnboardingLabels::kCaption, this);
    // Without wrapping, the label asks for the full width of its text and stays on one line.
    m_loggedPlays->setWordWrap(false);
    return makeFigureBlock(QStringLiteral("Busy Hour"), m_busyHour, m_loggedPlays);
}

// The model is read only during the call, so the caller may discard it afterwards. Calling this
// again with other figures is the way to refresh the panel.
void StatisticsSummaryPanel::render(const StatisticsModel& model)
{
    // Only what changed is set again: the labels ignore an unchanged text, and the tint (the
    // heading, the dot and the panel's own backdrop) is repainted only when the rotation changes,
    // so a refresh over the same history repaints nothing here.
    const QColor tint = namedColor(model.rotationColor());
    if (tint != m_tint) {
        m_tint = tint;
        StatisticsText::setColor(m_heading, m_tint);
        // The dot uses the same colour at 0.85 opacity. It is set only inside this branch, so it
        // relies on m_tint to tell whether the rotation colour changed.
        m_dot->setColor(namedColor(model.rotationColor(), 0.85));
        update();
    }
    m_rotation->setText(model.rotationLabel());
    m_caption->setText(model.recentArtistCaption());
    m_split->setText(model.splitText());
    // Called without a width, so the model computes for its default of 220 px; a bar of another
    // width would need that width passed here.
    m_splitBar->setFillWidth(model.splitFillWidth());
    m_busyHour->setText(model.busyHourText());
    m_loggedPlays->setText(model.loggedPlaysText());
}

double StatisticsSummaryPanel::splitFillWidth() const
{
    return m_splitBar->fillWidth();
}

// Paints in layers whose order matters: the base colour, the tint over it, and the outline last so
// that neither fill covers it.
void StatisticsSummaryPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the 1 px outline falls on whole pixels and is not cut at the
    // widget's edge.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(area, 18, 18);
    painter.fillPath(shape, namedColor(NamedColor::controlBackground, 0.82));
    QLinearGradient tint(area.topLeft(), area.bottomRight());
    QColor start = m_tint;
    // Multiplied rather than set, so a rotation colour that is already translucent stays
    // proportionally fainter: an alpha of 0.5 becomes 0.11.
    start.setAlphaF(start.alphaF() * 0.22f);
    QColor end = namedColor(NamedColor::accent, 0.12);
    tint.setColorAt(0, start);
    // Clear halfway along the diagonal, so the rotation colour stays near the top-left corner, the
    // accent near the bottom-right, and the base shows between them.
    tint.setColorAt(0.5, Qt::transparent);
    tint.setColorAt(1, end);
    painter.fillPath(shape, tint);
    painter.setPen(QPen(namedColor(NamedColor::separator, 0.45), 1));
    // The painter has no brush set, so this strokes the outline without filling the shape again.
    painter.drawPath(shape);
}

} // namespace kestovane
