/*
 * Shows the station's play statistics in a window-modal dialog: a header with a streak badge, a
 * summary panel, a grid of figures and a card of notes. The constructor builds the widgets from
 * the model as it stands before any snapshot, which fixes the number of cards and notes. A refresh
 * asks the source function for a snapshot, replaces the model and writes new text and colours into
 * the same widgets. The sheet refreshes when it is shown and on each playback history notification
 * until it is hidden.
 */
#include "onboarding/views/StatisticsView.h"

#include "onboarding/views/OnboardingLabels.h"
#include "onboarding/views/StatisticsSummaryPanel.h"
#include "onboarding/views/StatisticsText.h"
#include "onboarding/views/WrappingTextLabel.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SymbolIcons.h"
#include "playout/PlayoutEngine.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestovane {

namespace {

constexpr int kCardColumns = 4;
constexpr int kCardMinimumWidth = 120;
constexpr int kCardValueSize = 20;
constexpr int kCardValueSmallestSize = 10;

} // namespace

// The bar above the scrolling area: a translucent panel with a hairline along its bottom edge.
class StatisticsView::HeaderBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), namedColor(NamedColor::panelBackground, 0.72));
        painter.fillRect(QRect(0, height() - 1, width(), 1), namedColor(NamedColor::separator, 0.55));
    }
};

// The sheet's emblem: a rounded tile in a red-to-blue gradient with the chart symbol in white.
class StatisticsView::IconTile final : public QWidget {
public:
    explicit IconTile(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(46, 46);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        QLinearGradient gradient(area.topLeft(), area.bottomRight());
        gradient.setColorAt(0, namedColor(NamedColor::red, 0.85));
        gradient.setColorAt(1, namedColor(NamedColor::blue, 0.65));
        QPainterPath shape;
        shape.addRoundedRect(area, 14, 14);
        painter.fillPath(shape, gradient);
        // The 22 px symbol is centred by hand: the 46 px tile has its centre at 23, so the symbol
        // runs from 12 to 34 on both axes.
        const QRectF symbol(area.center() - QPointF(11, 11), QSizeF(22, 22));
        SymbolIcons::paint(painter, symbol, QStringLiteral("chart.xyaxis.line"), namedColor(NamedColor::white));
    }
};

// A card's figure in 20 px bold, set smaller when the card is too narrow for all of it ("12:00-13:00"
// in the narrowest sheet), so a figure is never cut.
class StatisticsView::CardValue final : public QLabel {
public:
    explicit CardValue(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(sized(kCardValueSize));
        // The height is fixed from the 20 px font, so a card keeps its height when fit() picks a
        // smaller one.
        setFixedHeight(QFontMetrics(font()).height());
        // With the width ignored, the layout alone decides how wide the label is. A long figure
        // would otherwise ask for a wider card, and fit() would compare the text with a width that
        // the text itself had caused.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    // Refits after setting the text, because a new figure in a label of unchanged size brings no
    // resize event.
    void setValue(const QString& value)
    {
        setText(value);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    QFont sized(int pixels) const
    {
        QFont face = font();
        face.setPixelSize(pixels);
        face.setWeight(QFont::Bold);
        return face;
    }

    // Searches downwards from 20 px on each call, not from the current size, so a figure grows
    // back when its card widens. A 120 px card less its two 14 px margins leaves 92 px: a text
    // that needs 110 px at size 20 and 88 px at size 16 is set at 16 or a little above. The search
    // ends at 10 px whatever the width.
    void fit()
    {
        int pixels = kCardValueSize;
        while (pixels > kCardValueSmallestSize && QFontMetrics(sized(pixels)).horizontalAdvance(text()) > width()) {
            --pixels;
        }
        // Setting a font makes the layout recalculate, so an unchanged size is not set again
        // during a resize.
        if (font().pixelSize() != pixels) {
            setFont(sized(pixels));
        }
    }
};

StatisticsView::StatisticsView(PlayoutEngine& engine, QWidget* parent)
    : StatisticsView(engineSource(engine), parent)
{
}

StatisticsView::StatisticsView(SnapshotSource source, QWidget* parent)
    : QDialog(parent)
    , m_source(std::move(source))
{
    setWindowTitle(QStringLiteral("Station Stats"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kIdealWidth, kIdealHeight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeScrollingContent(), 1);
    // Fills the widgets without asking the source; the first snapshot is taken in showEvent().
    render();
}

// A sheet destroyed while visible does not reach the hideEvent() override, since that part of the
// object is already gone when the base class hides the window. The observer is therefore removed
// here too.
StatisticsView::~StatisticsView()
{
    NotificationCenter::defaultCenter().removeObserver(m_historyObserver);
}

// The returned function holds a reference to the engine, so the engine must outlive every refresh
// of the view.
StatisticsView::SnapshotSource StatisticsView::engineSource(PlayoutEngine& engine)
{
    return [&engine](int recentLimit) { return engine.playbackStatistics(recentLimit); };
}

// Callers add their content through the card's layout(), and makeNotesCard() casts it to
// QVBoxLayout, so the layout type here has to stay in step with that cast.
RoundedPanel* StatisticsView::statisticsCard(QWidget* parent)
{
    auto* card = new RoundedPanel(namedColor(NamedColor::controlBackground), 14, parent);
    card->setOutline(namedColor(NamedColor::separator, 0.4));
    auto* content = new QVBoxLayout(card);
    content->setContentsMargins(14, 14, 14, 14);
    content->setSpacing(6);
    return card;
}

QWidget* StatisticsView::makeHeader()
{
    auto* header = new HeaderBar(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 16, 22, 16);
    row->setSpacing(12);
    row->addWidget(new IconTile(header), 0, Qt::AlignVCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(OnboardingLabels::text(QStringLiteral("Station Stats"), 26, header, QFont::Bold));
    QLabel* subtitle = OnboardingLabels::secondary(
        QStringLiteral("Play history, rotation balance, hourly activity, and artwork."), OnboardingLabels::kCaption, header);
    subtitle->setWordWrap(false);
    titles->addWidget(subtitle);
    row->addLayout(titles);
    row->addStretch(1);

    row->addWidget(makeStreakBadge(header), 0, Qt::AlignVCenter);
    m_done = new QPushButton(QStringLiteral("Done"), header);
    // Push buttons in a dialog are auto-default unless told otherwise, which would let the Return
    // key close the sheet.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(m_done, 0, Qt::AlignVCenter);
    return header;
}

// Builds the badge without a colour or text; renderStreakBadge() supplies both on each render.
QWidget* StatisticsView::makeStreakBadge(QWidget* parent)
{
    m_streakBadge = new RoundedPanel(QColor(), 0, parent);
    m_streakBadge->setRound(true);
    auto* row = new QHBoxLayout(m_streakBadge);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(5);
    m_streakSymbol = new QLabel(m_streakBadge);
    row->addWidget(m_streakSymbol, 0, Qt::AlignVCenter);
    m_streakText = new ElidedLabel(QString(), m_streakBadge);
    m_streakText->setElideMode(Qt::ElideRight);
    // The cap keeps a long streak text from squeezing the titles; what does not fit is elided on
    // the right.
    m_streakText->setMaximumWidth(kStreakTextMaximumWidth);
    QFont font = m_streakText->font();
    font.setPixelSize(OnboardingLabels::kCaption);
    font.setWeight(QFont::DemiBold);
    m_streakText->setFont(font);
    row->addWidget(m_streakText, 0, Qt::AlignVCenter);
    return m_streakBadge;
}

QWidget* StatisticsView::makeScrollingContent()
{
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, which is why the sheet can do without a horizontal
    // scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The backdrop painted by the sheet shows through.
    scroll->viewport()->setAutoFillBackground(false);

    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(18);
    m_summary = new StatisticsSummaryPanel(content);
    column->addWidget(m_summary);

    auto* columns = new QHBoxLayout;
    columns->setSpacing(18);
    m_leftColumn = new QVBoxLayout;
    m_leftColumn->setSpacing(18);
    m_leftColumn->addWidget(makeStatGrid(content));
    m_leftColumn->addStretch(1);
    columns->addLayout(m_leftColumn, 1);

    auto* right = new QWidget(content);
    // The right column has a fixed width and no stretch, so extra window width goes to the grid on
    // the left.
    right->setFixedWidth(kRightColumnWidth);
    m_rightColumn = new QVBoxLayout(right);
    m_rightColumn->setContentsMargins(0, 0, 0, 0);
    m_rightColumn->setSpacing(18);
    m_rightColumn->addWidget(makeNotesCard(right));
    m_rightColumn->addStretch(1);
    columns->addWidget(right, 0, Qt::AlignTop);
    column->addLayout(columns);
    column->addStretch(1);

    scroll->setWidget(content);
    return scroll;
}

// Creates one card for each entry of the model, four to a row: index 5 lands in row 1, column 1.
// The value labels are stored in the same order, because render() finds them by index. Titles are
// written only here, so the model has to keep its cards in a constant order.
QWidget* StatisticsView::makeStatGrid(QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    const QList<StatisticsModel::StatCard> cards = m_model.statCards();
    for (int index = 0; index < cards.size(); ++index) {
        RoundedPanel* card = statisticsCard(grid);
        card->setMinimumWidth(kCardMinimumWidth);
        QLabel* title = StatisticsText::captionHeading(cards[index].title, card);
        auto* value = new CardValue(card);
        card->layout()->addWidget(title);
        card->layout()->addWidget(value);
        m_statTitles.append(title);
        m_statValues.append(value);
        layout->addWidget(card, index / kCardColumns, index % kCardColumns);
    }
    // Equal stretch shares the width evenly between the four columns, whatever their titles need.
    for (int column = 0; column < kCardColumns; ++column) {
        layout->setColumnStretch(column, 1);
    }
    return grid;
}

QWidget* StatisticsView::makeNotesCard(QWidget* parent)
{
    RoundedPanel* card = statisticsCard(parent);
    auto* content = static_cast<QVBoxLayout*>(card->layout());
    content->setSpacing(0);
    content->addWidget(StatisticsText::headline(QStringLiteral("Notes"), card));
    content->addSpacing(4);
    auto* notes = new QVBoxLayout;
    notes->setSpacing(12);
    // The symbol of each row is set once, while its sentence is rewritten by render(), so a note
    // must keep its position in the model's list.
    for (const StatisticsModel::Note& note : m_model.notes()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(OnboardingLabels::symbol(note.symbol, 14, namedColor(NamedColor::accent), card, 18), 0, Qt::AlignTop);
        WrappingTextLabel* sentence = StatisticsText::wrappingCaption(card);
        row->addWidget(sentence, 1);
        notes->addLayout(row);
        m_noteSentences.append(sentence);
    }
    content->addLayout(notes);
    return card;
}

void StatisticsView::refreshStatistics()
{
    m_model = StatisticsModel(m_source(StatisticsModel::kRecentLimit));
    render();
}

// Pairs model entries with widgets by position. The double bound guards against lists of different
// length: surplus entries are not shown, and surplus widgets keep their previous text.
void StatisticsView::render()
{
    m_summary->render(m_model);
    renderStreakBadge();
    const QList<StatisticsModel::StatCard> cards = m_model.statCards();
    for (int index = 0; index < cards.size() && index < m_statValues.size(); ++index) {
        // The cast holds because makeStatGrid() puts nothing but CardValue objects in this list.
        // Going through setValue() instead of setText() is what refits the font.
        static_cast<CardValue*>(m_statValues[index])->setValue(cards[index].value);
        StatisticsText::setColor(m_statValues[index], namedColor(cards[index].color));
    }
    const QList<StatisticsModel::Note> notes = m_model.notes();
    for (int index = 0; index < notes.size() && index < m_noteSentences.size(); ++index) {
        m_noteSentences[index]->setText(notes[index].sentence);
    }
}

void StatisticsView::renderStreakBadge()
{
    const QColor tint = namedColor(m_model.rotationColor());
    // The pixmap is drawn for the pixel ratio at the time of this render, so it is sharp on a
    // scaled screen.
    m_streakSymbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("waveform.path.ecg"), QSize(12, 12), tint, devicePixelRatioF()));
    m_streakText->setText(m_model.streakText());
    StatisticsText::setColor(m_streakText, tint);
    QColor fill = tint;
    // Scales the tint's own alpha instead of replacing it: an opaque tint gives 0.12, one at 0.5
    // gives 0.06.
    fill.setAlphaF(fill.alphaF() * 0.12f);
    m_streakBadge->setFill(fill);
}

void StatisticsView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Show events can arrive more than once, and only one observer id is kept, so a second
    // registration would leave the first one impossible to remove.
    if (m_historyObserver == kNoObserver) {
        m_historyObserver = NotificationCenter::defaultCenter().observe(QString(NotificationName::playbackHistoryDidChange),
            this, [this](const Notification&) { refreshStatistics(); });
    }
    // Catches up with history that changed while the sheet was hidden and not observing.
    refreshStatistics();
}

void StatisticsView::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    NotificationCenter::defaultCenter().removeObserver(m_historyObserver);
    // Resetting the id lets the next showEvent() register again; without it a reopened sheet would
    // no longer follow the history.
    m_historyObserver = kNoObserver;
}

void StatisticsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area(rect());
    QLinearGradient backdrop(area.topLeft(), area.bottomRight());
    backdrop.setColorAt(0, namedColor(NamedColor::appBackground));
    backdrop.setColorAt(0.5, QColor::fromRgbF(0.06f, 0.07f, 0.11f));
    backdrop.setColorAt(1, namedColor(NamedColor::appBackground));
    painter.fillRect(rect(), backdrop);
}

} // namespace kestovane
