/*
 * Builds the statistics dialog once as a fixed tree of widgets, then pours each computed snapshot
 * into it. The constructor lays everything out and renders an empty model. Showing the dialog
 * starts a refresh, which reads the history on the calling thread, computes on the runner and
 * hands the result to present(), where the model is replaced and render() updates the widgets in
 * place. A shared request counter ties these steps together: it rejects outdated results and tells
 * a pending computation whether the dialog still exists. The make functions must run before
 * render(), because it dereferences the widgets they store.
 */
#include "statistics/views/StatisticsView.h"

#include "statistics/views/HourlyActivityChart.h"
#include "onboarding/views/OnboardingLabels.h"
#include "statistics/views/RankingBar.h"
#include "statistics/views/RecentPlayRow.h"
#include "statistics/views/StatisticsSummaryPanel.h"
#include "statistics/views/StatisticsText.h"
#include "platform/views/WrappingTextLabel.h"
#include "platform/foundation/BackgroundTaskRunner.h"
#include "platform/foundation/NotificationNames.h"
#include "platform/views/ArtworkImageCache.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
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

// Changing the number of columns also changes how many rows the grid gets, since both are derived
// from the card's index.
constexpr int kCardColumns = 4;
constexpr int kCardMinimumWidth = 120;
constexpr int kCardValueSize = 20;
// The floor for shrinking a figure; fit() goes no lower, whatever the width.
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
        // The line fills the last pixel row, at height() - 1, over the translucent fill, so the
        // two colours blend there.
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
        // Centres a 22 px symbol in the tile: the 46 px square has its centre at (23, 23), so the
        // symbol runs from (12, 12) to (34, 34). Its size and the offset of 11 must change
        // together.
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
        // The height is taken from the full-size font and then fixed, so a figure set smaller
        // leaves its card, and the row of cards, at the same height.
        setFixedHeight(QFontMetrics(font()).height());
        // With an ignored width the text has no say in the layout. Otherwise a long figure would
        // ask for a wider card and fit() would have nothing to shrink to.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    void setValue(const QString& value)
    {
        // The same text at the same width needs no new measuring; a change of width comes through
        // resizeEvent() instead.
        if (value == text()) {
            return;
        }
        setText(value);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        // Calling fit() from here settles at once: the width does not depend on the font, the
        // height is fixed, and fit() leaves a font of the right size alone.
        QLabel::resizeEvent(event);
        fit();
    }

private:
    // Gives the bold face at a trial size without touching the label, so fit() can measure several
    // sizes and set the font at most once.
    QFont sized(int pixels) const
    {
        QFont face = font();
        face.setPixelSize(pixels);
        face.setWeight(QFont::Bold);
        return face;
    }

    void fit()
    {
        int pixels = kCardValueSize;
        // The search starts from the full size each time, so a figure grows back when its card
        // widens. If the text measures 104 px at size 19 and 99 px at size 18, a label 100 px wide
        // ends at 18.
        while (pixels > kCardValueSmallestSize && QFontMetrics(sized(pixels)).horizontalAdvance(text()) > width()) {
            --pixels;
        }
        if (font().pixelSize() != pixels) {
            setFont(sized(pixels));
        }
    }
};

// The engine is only wrapped in a source here; both constructors share the same setup below.
StatisticsView::StatisticsView(PlayoutEngine& engine, QWidget* parent)
    : StatisticsView(engineSource(engine), parent)
{
}

// Without a runner the thread pool is used; passing one lets the caller decide how the work is
// run. The request counter starts at 0, so the first refresh carries number 1.
StatisticsView::StatisticsView(SnapshotSource source, QWidget* parent, std::shared_ptr<BackgroundTaskRunner> runner)
    : QDialog(parent)
    , m_source(std::move(source))
    , m_runner(runner ? std::move(runner) : BackgroundTaskRunner::threadPool())
    , m_request(std::make_shared<quint64>(0))
    , m_artworkCache(std::make_shared<ArtworkImageCache>())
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
    // Gives every label its text for the empty model while the figures are still hidden. It comes
    // last because it reaches into widgets from both the header and the scrolling content.
    render();
}

// The observer's callback captures this dialog, so it must not outlive it when the dialog is
// destroyed while still shown.
StatisticsView::~StatisticsView()
{
    NotificationCenter::defaultCenter().removeObserver(m_historyObserver);
}

// Two steps on two threads: the outer function reads the engine when it is called, and the inner
// one owns that history and touches the engine no more. The engine is held by reference, so it
// must outlive the source and any dialog using it.
StatisticsView::SnapshotSource StatisticsView::engineSource(PlayoutEngine& engine)
{
    return [&engine](int recentLimit) -> SnapshotWork {
        return [history = engine.playHistory(), recentLimit] { return PlaybackStatisticsSnapshot::compute(history, recentLimit); };
    };
}

// The source keeps the history and gives each piece of work its own QList, which shares the data
// until one side changes it, so repeated refreshes stay cheap.
StatisticsView::SnapshotSource StatisticsView::historySource(QList<PlayHistoryEntry> history)
{
    return [history = std::move(history)](int recentLimit) -> SnapshotWork {
        return [history, recentLimit] { return PlaybackStatisticsSnapshot::compute(history, recentLimit); };
    };
}

RoundedPanel* StatisticsView::statisticsCard(QWidget* parent)
{
    auto* card = new RoundedPanel(namedColor(NamedColor::controlBackground), 14, parent);
    card->setOutline(namedColor(NamedColor::separator, 0.4));
    // Callers fetch this layout through card->layout() and cast it to QVBoxLayout without a check,
    // so its type must not change. Some of them also replace the spacing of 6.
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
    // The stretch takes the spare width, which keeps the titles at the left and the badge and
    // button at the right.
    row->addStretch(1);

    row->addWidget(makeStreakBadge(header), 0, Qt::AlignVCenter);
    m_done = new QPushButton(QStringLiteral("Done"), header);
    // Buttons in a QDialog are auto-default unless told otherwise; turning it off keeps Return
    // from pressing Done by way of focus.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(m_done, 0, Qt::AlignVCenter);
    return header;
}

QWidget* StatisticsView::makeStreakBadge(QWidget* parent)
{
    // The panel starts without a valid fill; renderStreakBadge() supplies the fill, symbol and
    // text colour together on the first render.
    m_streakBadge = new RoundedPanel(QColor(), 0, parent);
    m_streakBadge->setRound(true);
    auto* row = new QHBoxLayout(m_streakBadge);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(5);
    m_streakSymbol = new QLabel(m_streakBadge);
    row->addWidget(m_streakSymbol, 0, Qt::AlignVCenter);
    m_streakText = new ElidedLabel(QString(), m_streakBadge);
    m_streakText->setElideMode(Qt::ElideRight);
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
    // The content follows the viewport's width, which lets the columns share it. As there is no
    // horizontal scroll bar, content wider than the viewport could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The backdrop painted by the sheet shows through.
    scroll->viewport()->setAutoFillBackground(false);

    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    // This one widget holds everything drawn from a snapshot, so a single visibility switch covers
    // it all. The streak badge sits in the header and stays visible.
    m_figures = content;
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
    m_leftColumn->addWidget(makeHourlyActivityCard(content));
    m_leftColumn->addWidget(makeRankingsRow(content));
    m_leftColumn->addStretch(1);
    // Only the left column stretches; the right one keeps its fixed width, so extra sheet width
    // goes to the grid, chart and rankings.
    columns->addLayout(m_leftColumn, 1);

    auto* right = new QWidget(content);
    right->setFixedWidth(kRightColumnWidth);
    m_rightColumn = new QVBoxLayout(right);
    m_rightColumn->setContentsMargins(0, 0, 0, 0);
    m_rightColumn->setSpacing(18);
    m_rightColumn->addWidget(makeRecentlyPlayedSection(right));
    m_rightColumn->addWidget(makeNotesCard(right));
    m_rightColumn->addStretch(1);
    columns->addWidget(right, 0, Qt::AlignTop);
    column->addLayout(columns);
    column->addStretch(1);

    scroll->setWidget(content);
    // Hidden until the first snapshot is computed: the empty snapshot's zeros are not the
    // station's figures.
    content->setVisible(false);
    return scroll;
}

QWidget* StatisticsView::makeStatGrid(QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The model is still empty here, so the number, order and titles of the cards are settled
    // before any history is known. render() later replaces only values and colours, matching cards
    // by index.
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
        // Cards fill row by row: with four columns, index 3 goes to row 0, column 3, and index 5
        // to row 1, column 1.
        layout->addWidget(card, index / kCardColumns, index % kCardColumns);
    }
    // Equal stretch keeps the columns the same width whatever their titles measure.
    for (int column = 0; column < kCardColumns; ++column) {
        layout->setColumnStretch(column, 1);
    }
    return grid;
}

// Builds one row for each note of the empty model, with its symbol fixed here. The sentences stay
// blank until render() fills them by index, so the order of notes must not depend on the history.
QWidget* StatisticsView::makeNotesCard(QWidget* parent)
{
    RoundedPanel* card = statisticsCard(parent);
    auto* content = static_cast<QVBoxLayout*>(card->layout());
    content->setSpacing(0);
    content->addWidget(StatisticsText::headline(QStringLiteral("Notes"), card));
    content->addSpacing(4);
    auto* notes = new QVBoxLayout;
    notes->setSpacing(12);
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

QWidget* StatisticsView::makeHourlyActivityCard(QWidget* parent)
{
    RoundedPanel* card = statisticsCard(parent);
    auto* content = static_cast<QVBoxLayout*>(card->layout());
    content->setSpacing(0);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(StatisticsText::headline(QStringLiteral("Hourly Activity"), card));
    titles->addWidget(TypeScale::label(QStringLiteral("Logged plays by clock hour."), TypeScale::caption,
        namedColor(NamedColor::secondaryLabel), card));
    header->addLayout(titles);
    header->addStretch(1);
    QLabel* badge = TypeScale::label(QStringLiteral("24h"), TypeScale::caption.weighted(QFont::Bold), namedColor(NamedColor::cyan), card);
    badge->setContentsMargins(10, 5, 10, 5);
    const QColor cyan = namedColor(NamedColor::cyan);
    // The style sheet takes the colour as whole channels from 0 to 255 and the opacity as a
    // fraction, so the tint is passed in parts and set to 12 percent.
    badge->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, 0.12); border-radius: 11px; }")
                             .arg(cyan.red()).arg(cyan.green()).arg(cyan.blue()));
    header->addWidget(badge, 0, Qt::AlignVCenter);
    content->addLayout(header);
    m_hourlyChart = new HourlyActivityChart(card);
    content->addWidget(m_hourlyChart);
    return card;
}

QWidget* StatisticsView::makeRankingsRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // The three cards share the width equally, and top alignment lets each keep its own height
    // instead of stretching to the tallest.
    layout->addWidget(makeRankingCard(QStringLiteral("Top Artists"), m_topArtists, row), 1, Qt::AlignTop);
    layout->addWidget(makeRankingCard(QStringLiteral("Top Songs"), m_topSongs, row), 1, Qt::AlignTop);
    layout->addWidget(makeLongestTitleCard(row), 1, Qt::AlignTop);
    return row;
}

// Fills the given view with the card's widgets, leaving its rows empty. renderRankingCard() needs
// emptyText and rows to be set, so this must run first for each view.
QWidget* StatisticsView::makeRankingCard(const QString& title, RankingCardView& view, QWidget* parent)
{
    RoundedPanel* card = statisticsCard(parent);
    auto* content = static_cast<QVBoxLayout*>(card->layout());
    content->setSpacing(0);
    content->addWidget(StatisticsText::headline(title, card));
    view.emptyText = TypeScale::label(QString(), TypeScale::caption, namedColor(NamedColor::secondaryLabel), card);
    view.emptyText->setWordWrap(true);
    content->addWidget(view.emptyText);
    view.rows = new QWidget(card);
    auto* rows = new QVBoxLayout(view.rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    content->addWidget(view.rows);
    return card;
}

QWidget* StatisticsView::makeLongestTitleCard(QWidget* parent)
{
    RoundedPanel* card = statisticsCard(parent);
    auto* content = static_cast<QVBoxLayout*>(card->layout());
    content->setSpacing(8);
    content->addWidget(StatisticsText::captionHeading(QStringLiteral("Longest Title"), card));
    // Titles from the history wrap anywhere, so an unbroken one never widens the sheet; the value
    // keeps at most two lines and the caption three.
    m_longestValue = new WrappingTextLabel(card);
    m_longestValue->setFont(TypeScale::font(TypeScale::headline, m_longestValue->font()));
    // The limit is measured from the label's own font, so the font has to be set before this line.
    // With a line spacing of 18 px the value may be 36 px high.
    m_longestValue->setMaximumHeight(2 * QFontMetrics(m_longestValue->font()).lineSpacing());
    content->addWidget(m_longestValue);
    m_longestCaption = StatisticsText::wrappingCaption(card);
    m_longestCaption->setMaximumHeight(3 * QFontMetrics(m_longestCaption->font()).lineSpacing());
    content->addWidget(m_longestCaption);
    return card;
}

QWidget* StatisticsView::makeRecentlyPlayedSection(QWidget* parent)
{
    auto* section = new QWidget(parent);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(TypeScale::label(QStringLiteral("Recently Played"), TextStyle{16, QFont::DemiBold}, section));
    header->addStretch(1);
    m_recentCount = TypeScale::label(QString(), TypeScale::caption, namedColor(NamedColor::secondaryLabel), section);
    header->addWidget(m_recentCount, 0, Qt::AlignVCenter);
    column->addLayout(header);
    RoundedPanel* empty = statisticsCard(section);
    empty->layout()->addWidget(TypeScale::label(QStringLiteral("No recent playback history yet."), TypeScale::caption,
        namedColor(NamedColor::secondaryLabel), empty));
    // The empty card and the list below occupy the same place; renderRecentlyPlayed() shows
    // exactly one of them.
    m_recentEmpty = empty;
    column->addWidget(m_recentEmpty);
    m_recentList = new QWidget(section);
    auto* rows = new QVBoxLayout(m_recentList);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    column->addWidget(m_recentList);
    return section;
}

// A row receives its loader when it is constructed, so existing rows are thrown away and made
// again from the current model. The list must be cleared before rendering, which would otherwise
// reuse deleted rows.
void StatisticsView::setArtworkLoader(NowPlayingArtworkView::Loader loader)
{
    m_artworkLoader = std::move(loader);
    qDeleteAll(m_recentRows);
    m_recentRows.clear();
    renderRecentlyPlayed();
}

void StatisticsView::refreshStatistics()
{
    // Raising the number first makes every earlier request outdated. If request 5 finishes after
    // request 6 was made, the counter reads 6 and the result of 5 is dropped.
    const quint64 request = ++*m_request;
    m_computing = true;
    // The call to m_source happens here, on the calling thread, and only the work it returns goes
    // to the worker. The dialog is captured as a bare pointer beside a weak reference to its
    // counter; holding a shared one would make a destroyed dialog look alive.
    m_runner->start([work = m_source(StatisticsModel::kRecentLimit), request,
                        sheetAlive = std::weak_ptr<quint64>(m_request), sheet = this]() -> BackgroundTaskRunner::Continuation {
        // The snapshot sits behind a shared pointer so that the continuation can be copied without
        // copying the statistics.
        auto snapshot = std::make_shared<PlaybackStatisticsSnapshot>(work());
        return [snapshot, request, sheetAlive, sheet] {
            const std::shared_ptr<quint64> latest = sheetAlive.lock();
            // The bare pointer is used only after the lock succeeds and the numbers match. This
            // relies on the continuation running on the dialog's own thread, so that it cannot be
            // destroyed between the check and the call.
            if (latest && *latest == request) {
                sheet->present(std::move(*snapshot));
            }
        };
    });
}

bool StatisticsView::showsFigures() const
{
    // Asks whether the figures would be visible if the dialog were, so the answer stays true while
    // the dialog itself is hidden.
    return m_figures->isVisibleTo(this);
}

void StatisticsView::present(PlaybackStatisticsSnapshot snapshot)
{
    // Cleared only here, so when a newer request overtakes an older one the flag stays set until
    // the newest result arrives.
    m_computing = false;
    m_model = StatisticsModel(std::move(snapshot));
    render();
    // Revealed after rendering, so the first figures seen are already those of the snapshot. Later
    // calls change nothing.
    m_figures->setVisible(true);
}

void StatisticsView::render()
{
    m_summary->render(m_model);
    renderStreakBadge();
    const QList<StatisticsModel::StatCard> cards = m_model.statCards();
    // Both bounds are checked, so a model with more or fewer cards than were built leaves the
    // surplus untouched. The cast holds because makeStatGrid() puts nothing but CardValue labels
    // in this list.
    for (int index = 0; index < cards.size() && index < m_statValues.size(); ++index) {
        static_cast<CardValue*>(m_statValues[index])->setValue(cards[index].value);
        StatisticsText::setColor(m_statValues[index], namedColor(cards[index].color));
    }
    const QList<StatisticsModel::Note> notes = m_model.notes();
    for (int index = 0; index < notes.size() && index < m_noteSentences.size(); ++index) {
        m_noteSentences[index]->setText(notes[index].sentence);
    }
    const PlaybackStatisticsSnapshot& stats = m_model.snapshot();
    m_hourlyChart->setActivity(stats.hourlyActivity, m_model.peakHourlyCount());
    QList<QPair<QString, qint64>> artists;
    // Artists and songs are reduced to pairs of name and count, so one function can draw both
    // cards.
    for (const ArtistPlayCount& artist : stats.topArtists) {
        artists.append({artist.name, artist.count});
    }
    QList<QPair<QString, qint64>> songs;
    for (const SongPlayCount& song : stats.topSongs) {
        songs.append({song.title, song.count});
    }
    m_topArtists.emptyText->setText(QStringLiteral("Artists will rank here once songs play."));
    m_topSongs.emptyText->setText(QStringLiteral("Repeated song plays will rank here."));
    renderRankingCard(m_topArtists, artists, namedColor(NamedColor::pink));
    renderRankingCard(m_topSongs, songs, namedColor(NamedColor::orange));
    renderLongestTitle();
    renderRecentlyPlayed();
}

void StatisticsView::renderRankingCard(RankingCardView& view, const QList<QPair<QString, qint64>>& rows, const QColor& tint)
{
    view.emptyText->setVisible(rows.isEmpty());
    view.rows->setVisible(!rows.isEmpty());
    // Starting from 1 keeps the scale above zero even with no rows or only zero counts. For counts
    // of 12, 6 and 3 the peak is 12, and the bars get 12, 6 and 3 out of 12.
    qint64 peak = 1;
    for (const auto& row : rows) {
        peak = std::max(peak, row.second);
    }
    // Rows are kept while their number stays, so an unchanged ranking redraws nothing.
    while (view.bars.size() > rows.size()) {
        // Deleting the row widget takes its label, count and bar with it, so the two removals
        // below only drop pointers that are no longer valid. The three lists must keep the same
        // length.
        delete view.bars.takeLast()->parentWidget();
        view.labels.removeLast();
        view.counts.removeLast();
    }
    while (view.bars.size() < rows.size()) {
        auto* row = new QWidget(view.rows);
        auto* column = new QVBoxLayout(row);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        auto* line = new QHBoxLayout;
        auto* label = new ElidedLabel(QString(), row);
        label->setElideMode(Qt::ElideRight);
        label->setFont(TypeScale::font(TypeScale::caption.weighted(QFont::DemiBold), label->font()));
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(label, 1);
        QLabel* count = TypeScale::label(QString(), TypeScale::caption.digits(), namedColor(NamedColor::secondaryLabel), row);
        line->addWidget(count, 0, Qt::AlignVCenter);
        column->addLayout(line);
        // The tint is used only when a bar is made, so a card must be given the same tint on each
        // call; the values here are placeholders until the loop below.
        auto* bar = new RankingBar(0, 1, tint, 0.58, row);
        column->addWidget(bar);
        view.rows->layout()->addWidget(row);
        view.labels.append(label);
        view.counts.append(count);
        view.bars.append(bar);
    }
    for (int position = 0; position < rows.size(); ++position) {
        view.labels[position]->setText(rows[position].first);
        view.counts[position]->setText(QString::asprintf("%lld", static_cast<long long>(rows[position].second)));
        // The first row is drawn at 0.9 to stand out from the others at 0.58. It is set again for
        // every row, since a kept row may show a different entry.
        view.bars[position]->setValues(rows[position].second, peak, position == 0 ? 0.9 : 0.58);
    }
}

void StatisticsView::renderLongestTitle()
{
    const std::optional<QString>& longest = m_model.snapshot().longestSongTitle;
    m_longestValue->setText(longest ? *longest : QStringLiteral("Nothing loaded yet"));
    m_longestCaption->setText(longest ? QStringLiteral("Longest title in your recent play history.")
                                      : QStringLiteral("The longest played title will appear here."));
}

void StatisticsView::renderRecentlyPlayed()
{
    const QList<RecentPlayedItem>& items = m_model.snapshot().recentItems;
    // Counts all recent items of the snapshot, not the rows drawn: with 80 items the label reads
    // "80 items" above 14 rows.
    m_recentCount->setText(QString::asprintf("%lld items", static_cast<long long>(items.size())));
    m_recentEmpty->setVisible(items.isEmpty());
    m_recentList->setVisible(!items.isEmpty());
    // The rows are kept from one snapshot to the next and given their new plays; only their
    // number changes, so a refresh rebuilds no widgets and redraws the pictures from the cache.
    const qsizetype shown = std::min<qsizetype>(items.size(), kRecentRowsShown);
    while (m_recentRows.size() > shown) {
        // Rows are dropped from the end, so row and item keep the same index for the loop below.
        // Deleting a widget also takes it out of its layout.
        delete m_recentRows.takeLast();
    }
    while (m_recentRows.size() < shown) {
        auto* row = new RecentPlayRow(m_artworkCache, m_artworkLoader, m_recentList);
        m_recentList->layout()->addWidget(row);
        m_recentRows.append(row);
    }
    for (qsizetype index = 0; index < shown; ++index) {
        m_recentRows[index]->setItem(items[index]);
    }
}

void StatisticsView::renderStreakBadge()
{
    // The text is set before the tint is compared, because the streak can change while its colour
    // stays the same.
    m_streakText->setText(m_model.streakText());
    // The symbol is drawn from its vector picture and the badge's shape cached anew on a new tint:
    // that happens only when the rotation changes, not on every refresh.
    const QColor tint = namedColor(m_model.rotationColor());
    // The stored tint starts as an invalid colour, so the first valid one always gets past this
    // check and paints the badge.
    if (tint == m_streakTint) {
        return;
    }
    m_streakTint = tint;
    m_streakSymbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("waveform.path.ecg"), QSize(12, 12), tint, devicePixelRatioF()));
    StatisticsText::setColor(m_streakText, tint);
    QColor fill = tint;
    // Scales the tint's own opacity instead of replacing it: an opaque tint gives 0.12, a half
    // transparent one 0.06.
    fill.setAlphaF(fill.alphaF() * 0.12f);
    m_streakBadge->setFill(fill);
}

void StatisticsView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The guard keeps repeated show events from registering a second observer, which would start
    // two refreshes for each change.
    if (m_historyObserver == kNoObserver) {
        m_historyObserver = NotificationCenter::defaultCenter().observe(QString(NotificationName::playbackHistoryDidChange),
            this, [this](const Notification&) { refreshStatistics(); });
    }
    // Asked for on every show, since changes made while the dialog was hidden were not observed.
    // The observer is already in place, so a change from now on starts a newer request.
    refreshStatistics();
}

void StatisticsView::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    NotificationCenter::defaultCenter().removeObserver(m_historyObserver);
    // Resetting the identifier lets the next show register again. A computation already under way
    // is not stopped; its result is still presented if it is the latest.
    m_historyObserver = kNoObserver;
}

void StatisticsView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area(rect());
    QLinearGradient backdrop(area.topLeft(), area.bottomRight());
    backdrop.setColorAt(0, namedColor(NamedColor::appBackground));
    // The same colour at both ends with a dark blue halfway gives a soft diagonal band, visible
    // through the translucent header and the unfilled scrolling area.
    backdrop.setColorAt(0.5, QColor::fromRgbF(0.06f, 0.07f, 0.11f));
    backdrop.setColorAt(1, namedColor(NamedColor::appBackground));
    painter.fillRect(rect(), backdrop);
}

} // namespace kestovane
