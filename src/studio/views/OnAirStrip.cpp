/*
 * Draws the strip for the item on air, with an idle face for when nothing plays. Two paths keep it
 * current: engine signals run refresh(), which picks the face and updates texts, waveform and
 * clocks, while a repeating tick, running only while the strip is visible and the engine plays,
 * moves the clocks and the progress. The waveform comes from an asynchronous cache lookup, and a
 * generation number tells a current answer from an outdated one. Every seek goes to the engine's
 * schedule. setCompact() rearranges the same widgets instead of building others, so it relies on
 * the order in which the layouts were filled.
 */
#include "studio/views/OnAirStrip.h"

#include "analysis/AudioAnalysisRequests.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/NowPlayingArtworkView.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SymbolIcons.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/PlayoutSchedule.h"
#include "studio/views/PlaybackSkeletonMeter.h"
#include "studio/views/SeekableWaveformView.h"
#include "studio/views/StripCapsuleLabel.h"
#include "studio/views/StripProgressBar.h"
#include "studio/views/StripSkeletonForm.h"
#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace kestovane {

namespace {

const QString kShowWaveformKey = QStringLiteral("appearanceShowWaveform");
const QString kWaveformColorKey = QStringLiteral("appearanceWaveformColorHex");
const QString kDefaultWaveformColor = QStringLiteral("#0A84FF");

constexpr int kArtworkSize = 82;
constexpr int kCompactArtworkSize = 60;
constexpr int kMargin = 12;
constexpr int kCompactMargin = 4;
constexpr int kTitleColumnMinimumWidth = 260;
constexpr int kTitleColumnMaximumWidth = 430;
// Wide enough for the intro's and the remaining clocks side by side.
constexpr int kTimePanelWidth = 250;
// Compact, "Up next" stands right of the clocks, which need a little less than the panel's width.
constexpr int kNextBlockWidth = 140;
constexpr int kCompactClocksWidth = 224;
constexpr int kCompactTitleColumnMinimumWidth = 230;
constexpr int kCompactWaveformMinimumWidth = 200;
constexpr int kClockSpacing = 10;
// The waveform's slot is 50 points high; its forms are 56 high and reach 3 points past it.
constexpr int kWaveformFormHeight = 56;
constexpr int kCompactWaveformFormHeight = 40;
constexpr int kFormOverhang = 3;
constexpr int kCaptionPixels = 11;

// Sizes are in pixels, not points, so they fit the strip's fixed pixel dimensions. The fixed-width
// variant is for clocks, whose digits would otherwise shift sideways as they change.
QFont stripFont(int pixels, QFont::Weight weight, bool monospaced = false)
{
    QFont font = monospaced ? TypeScale::fixedWidthFont() : QFont();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, const QString& name, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Without this, QLabel would guess the format and could read text containing tags as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setObjectName(name);
    setTextColor(label, color);
    return label;
}

ElidedLabel* tailElidedLabel(const QFont& font, const QColor& color, const QString& name, QWidget* parent)
{
    auto* label = new ElidedLabel(QString(), parent);
    label->setElideMode(Qt::ElideRight);
    label->setFont(font);
    label->setObjectName(name);
    setTextColor(label, color);
    return label;
}

QWidget* divider(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // The line has no paint code of its own: the filled background is what shows. Its opacity is
    // 0.35 times 0.3, about 0.1.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(1, 1, 1, 0.35f * 0.3f));
    line->setPalette(palette);
    return line;
}

// A caption over a clock, right-aligned, 2 points apart.
QWidget* clockBlock(const QString& caption, const QColor& captionColor, QLabel* clock, QWidget* parent)
{
    auto* block = new QWidget(parent);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    QLabel* title = plainLabel(caption, stripFont(kCaptionPixels, QFont::DemiBold), captionColor, QString(), block);
    layout->addWidget(title, 0, Qt::AlignRight);
    // The clock is made without a parent and is taken over here, so the block owns it from now on.
    clock->setParent(block);
    layout->addWidget(clock, 0, Qt::AlignRight);
    return block;
}

} // namespace

OnAirStrip::OnAirStrip(PlayoutEngine& engine, QWidget* parent)
    : QWidget(parent)
    , m_engine(engine)
    , m_clock(Clock::shared())
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, kMargin, 16, kMargin);
    layout->setSpacing(0);
    // Both faces in one stack: the strip keeps the taller face's height in every state, so the
    // transport below it never moves when playback starts or stops.
    m_faces = new QStackedLayout();
    m_playingFace = makePlayingFace();
    m_idleFace = makeIdleFace();
    m_faces->addWidget(m_playingFace);
    m_faces->addWidget(m_idleFace);
    layout->addLayout(m_faces);

    // The settings have to be read before the first refresh(), which uses the waveform colour and
    // the choice to show a waveform.
    readSettings();
    UserDefaults& defaults = UserDefaults::standard();
    defaults.observe(kShowWaveformKey, this, [this] { readSettings(); refresh(); });
    defaults.observe(kWaveformColorKey, this, [this] { readSettings(); refresh(); });

    // The loops are split by signature, as a braced list of member pointers must have one type.
    for (auto signal : {&PlayoutEngine::currentIndexChanged, &PlayoutEngine::currentPlaybackDurationChanged,
             &PlayoutEngine::rowsReset}) {
        connect(&engine, signal, this, &OnAirStrip::refresh);
    }
    for (auto signal : {&PlayoutEngine::rowsInserted, &PlayoutEngine::rowsRemoved, &PlayoutEngine::rowsChanged}) {
        connect(&engine, signal, this, &OnAirStrip::refresh);
    }
    connect(&engine, &PlayoutEngine::rowsMoved, this, &OnAirStrip::refresh);
    // Besides the new face and texts, a change of play state decides whether the repeating tick
    // should run.
    connect(&engine, &PlayoutEngine::isPlayingChanged, this, [this] {
        refresh();
        followRenderTick();
    });
    refresh();
}

// --- Building ------------------------------------------------------------------------------------

QWidget* OnAirStrip::makePlayingFace()
{
    auto* face = new QWidget(this);
    face->setObjectName(QStringLiteral("playingFace"));
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(makeArtworkBlock(), 0, Qt::AlignVCenter);
    row->addWidget(makeTitleColumn(), 1, Qt::AlignVCenter);
    // The waveform column is the third item, index 2; setCompact() changes its stretch by that
    // index, so a new item placed before it would shift the number.
    row->addWidget(makeWaveformColumn(), 2, Qt::AlignVCenter);
    row->addWidget(makeTimePanel(), 0, Qt::AlignVCenter);
    return face;
}

// The three children are placed by hand without a layout, so setCompact() has to resize and move
// them itself. They are created from back to front: artwork, outline, live pill.
QWidget* OnAirStrip::makeArtworkBlock()
{
    auto* block = new QWidget(m_playingFace);
    m_artworkBlock = block;
    block->setFixedSize(kArtworkSize, kArtworkSize);
    m_artwork = new NowPlayingArtworkView(kArtworkSize, block);
    m_artwork->setObjectName(QStringLiteral("artwork"));
    auto* outline = new RoundedPanel(Qt::transparent, 12, block);
    m_artworkOutline = outline;
    outline->setOutline(QColor::fromRgbF(1, 1, 1, 0.14f));
    // The outline covers the whole artwork, so it lets mouse events through to what lies beneath.
    outline->setAttribute(Qt::WA_TransparentForMouseEvents);
    outline->setGeometry(0, 0, kArtworkSize, kArtworkSize);
    StripCapsuleLabel* live = StripCapsuleLabel::livePill(block);
    m_livePill = live;
    live->setObjectName(QStringLiteral("livePill"));
    live->resize(live->sizeHint());
    // Keeps the pill 6 points from the left and bottom edges: with a pill 18 high, its top is at
    // 82 - 6 - 18 = 58.
    live->move(6, kArtworkSize - 6 - live->height());
    return block;
}

QWidget* OnAirStrip::makeTitleColumn()
{
    auto* column = new QWidget(m_playingFace);
    column->setMinimumWidth(kTitleColumnMinimumWidth);
    column->setMaximumWidth(kTitleColumnMaximumWidth);
    // The column shares the width with the waveform between its two limits instead of taking
    // its titles' full length first, so a narrow window keeps a usable waveform.
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(column);
    m_titleLayout = layout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* badges = new QHBoxLayout;
    m_badgeRow = badges;
    badges->setSpacing(8);
    badges->addWidget(StripCapsuleLabel::badge(QStringLiteral("ON AIR"), namedColor(NamedColor::red), column));
    m_kindBadge = StripCapsuleLabel::badge(QStringLiteral("MUSIC"), namedColor(NamedColor::accent), column);
    m_kindBadge->setObjectName(QStringLiteral("kindBadge"));
    m_introBadge = StripCapsuleLabel::badge(QStringLiteral("INTRO"), namedColor(NamedColor::green), column);
    m_introBadge->setObjectName(QStringLiteral("introBadge"));
    badges->addWidget(m_kindBadge);
    badges->addWidget(m_introBadge);
    // The stretch has to stay last: compact, the chips are inserted just before it and so stand
    // next to the badges.
    badges->addStretch(1);
    layout->addLayout(badges);

    m_title = tailElidedLabel(stripFont(21, QFont::Bold), namedColor(NamedColor::primaryLabel), QStringLiteral("title"), column);
    m_artist = tailElidedLabel(stripFont(13, QFont::Medium), namedColor(NamedColor::secondaryLabel), QStringLiteral("artist"), column);
    layout->addWidget(m_title);
    layout->addWidget(m_artist);

    auto* chips = new QHBoxLayout;
    m_chipRow = chips;
    chips->setSpacing(8);
    m_albumChip = StripCapsuleLabel::chip(QStringLiteral("square.stack"), column);
    m_albumChip->setObjectName(QStringLiteral("albumChip"));
    m_durationChip = StripCapsuleLabel::chip(QStringLiteral("clock"), column);
    m_durationChip->setObjectName(QStringLiteral("durationChip"));
    chips->addWidget(m_albumChip);
    chips->addWidget(m_durationChip);
    chips->addStretch(1);
    layout->addLayout(chips);
    return column;
}

QWidget* OnAirStrip::makeWaveformColumn()
{
    m_waveformColumn = new QWidget(m_playingFace);
    m_waveformColumn->setObjectName(QStringLiteral("waveformColumn"));
    auto* layout = new QVBoxLayout(m_waveformColumn);
    layout->setContentsMargins(0, 0, 0, 0);
    // The forms reach 3 points below the slot they are measured from, so a gap of 5 below the slot
    // leaves a spacing of 2 here.
    layout->setSpacing(5 - kFormOverhang);

    auto* area = new QWidget(m_waveformColumn);
    m_waveformSlot = area;
    area->setFixedHeight(kWaveformFormHeight);
    // The three forms share one place and one is shown at a time, so switching between them
    // doesn't alter the column's height.
    m_waveformArea = new QStackedLayout(area);
    m_progressBar = new StripProgressBar(area);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_waveformView = new SeekableWaveformView(area);
    m_waveformView->setObjectName(QStringLiteral("waveform"));
    // The waveform view reports seconds, which go straight to the schedule; the skeleton further
    // down reports a fraction, which seekFromSkeleton() turns into seconds first.
    m_waveformView->setOnSeek([this](double seconds) { m_engine.schedule().seek(seconds); });
    m_skeleton = new StripSkeletonForm(area);
    m_skeleton->setObjectName(QStringLiteral("skeleton"));
    m_skeleton->setOnFraction([this](double fraction) { seekFromSkeleton(fraction); });
    m_waveformArea->addWidget(m_progressBar);
    m_waveformArea->addWidget(m_waveformView);
    m_waveformArea->addWidget(m_skeleton);
    layout->addWidget(area);

    auto* times = new QHBoxLayout;
    times->setContentsMargins(0, 0, 0, 0);
    const QFont caption = stripFont(kCaptionPixels, QFont::Normal, true);
    const QColor secondary = namedColor(NamedColor::secondaryLabel);
    m_elapsedClock = plainLabel(formatClock(0), caption, secondary, QStringLiteral("elapsedClock"), m_waveformColumn);
    m_durationClock = plainLabel(formatClock(0), caption, secondary, QStringLiteral("durationClock"), m_waveformColumn);
    times->addWidget(m_elapsedClock);
    times->addStretch(1);
    times->addWidget(plainLabel(QStringLiteral("tap or drag to seek"), stripFont(kCaptionPixels, QFont::Normal), secondary,
        QStringLiteral("seekHint"), m_waveformColumn));
    times->addStretch(1);
    times->addWidget(m_durationClock);
    layout->addLayout(times);
    return m_waveformColumn;
}

QWidget* OnAirStrip::makeTimePanel()
{
    m_timePanel = new RoundedPanel(namedColor(NamedColor::controlBackground, 0.86), 12, m_playingFace);
    m_timePanel->setObjectName(QStringLiteral("timePanel"));
    m_timePanel->setOutline(QColor::fromRgbF(1, 1, 1, 0.08f));
    m_timePanel->setFixedWidth(kTimePanelWidth);
    auto* layout = new QVBoxLayout(m_timePanel);
    m_timeLayout = layout;
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(7);

    // The intro countdown beside "remaining", then "Up next" below them: all three fit the
    // panel's one height, so the strip keeps its height whether an intro runs or not. The intro
    // keeps its room while hidden, so "remaining" stays put.
    auto* clocks = new QHBoxLayout();
    clocks->setSpacing(kClockSpacing);
    const QColor green = namedColor(NamedColor::green);
    // Made without a parent, since clockBlock() adopts the label on the next line.
    m_introClock = plainLabel(formatClock(0), stripFont(34, QFont::Black, true), green, QStringLiteral("introClock"), nullptr);
    m_introBlock = clockBlock(QStringLiteral("intro"), green, m_introClock, m_timePanel);
    m_introBlock->setObjectName(QStringLiteral("introBlock"));
    QSizePolicy keepRoom = m_introBlock->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_introBlock->setSizePolicy(keepRoom);
    m_introBlock->hide();
    clocks->addWidget(m_introBlock, 0, Qt::AlignBottom);
    // The stretch between the two blocks pushes the intro to the left and the remaining time to
    // the right.
    clocks->addStretch(1);
    m_remainingClock = plainLabel(formatClock(0), stripFont(28, QFont::Bold, true), namedColor(NamedColor::primaryLabel),
        QStringLiteral("remainingClock"), nullptr);
    clocks->addWidget(clockBlock(QStringLiteral("remaining"), namedColor(NamedColor::secondaryLabel), m_remainingClock, m_timePanel),
        0, Qt::AlignBottom);
    layout->addLayout(clocks);
    m_timeDivider = divider(m_timePanel);
    layout->addWidget(m_timeDivider);

    m_nextBlock = new QWidget(m_timePanel);
    m_nextBlock->setObjectName(QStringLiteral("nextBlock"));
    auto* next = new QVBoxLayout(m_nextBlock);
    next->setContentsMargins(0, 0, 0, 0);
    next->setSpacing(4);
    next->addWidget(plainLabel(QStringLiteral("Up next"), stripFont(kCaptionPixels, QFont::DemiBold),
        namedColor(NamedColor::secondaryLabel), QString(), m_nextBlock));
    m_nextTitle = tailElidedLabel(stripFont(12, QFont::DemiBold), namedColor(NamedColor::primaryLabel), QStringLiteral("nextTitle"), m_nextBlock);
    m_nextArtist = tailElidedLabel(stripFont(kCaptionPixels, QFont::Normal), namedColor(NamedColor::secondaryLabel),
        QStringLiteral("nextArtist"), m_nextBlock);
    next->addWidget(m_nextTitle);
    next->addWidget(m_nextArtist);
    layout->addWidget(m_nextBlock);
    return m_timePanel;
}

QWidget* OnAirStrip::makeIdleFace()
{
    auto* face = new QWidget(this);
    face->setObjectName(QStringLiteral("idleFace"));
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto* tile = new RoundedPanel(namedColor(NamedColor::controlBackground), 14, face);
    tile->setFixedSize(64, 64);
    auto* tileLayout = new QVBoxLayout(tile);
    auto* symbol = new QLabel(tile);
    symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("radio"), QSize(28, 28), namedColor(NamedColor::secondaryLabel), devicePixelRatioF()));
    tileLayout->addWidget(symbol, 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(5);
    column->addStretch(1); // centred in the height the playing face sets
    column->addWidget(StripCapsuleLabel::badge(QStringLiteral("READY"), namedColor(NamedColor::secondaryLabel), face), 0, Qt::AlignLeft);
    column->addWidget(plainLabel(QStringLiteral("Nothing playing"), stripFont(20, QFont::Bold), namedColor(NamedColor::primaryLabel),
        QStringLiteral("idleTitle"), face));
    column->addWidget(plainLabel(QStringLiteral("Load the log and press Play when you are ready."), stripFont(kCaptionPixels, QFont::Normal),
        namedColor(NamedColor::secondaryLabel), QStringLiteral("idleHint"), face));
    column->addStretch(1);
    row->addLayout(column);
    // The free width goes here, which keeps the item count at the right edge.
    row->addStretch(1);
    m_itemCount = plainLabel(QString(), stripFont(20, QFont::DemiBold, true), namedColor(NamedColor::secondaryLabel),
        QStringLiteral("itemCount"), face);
    row->addWidget(m_itemCount, 0, Qt::AlignVCenter);
    return face;
}

// Switches the existing widgets between two arrangements. Each value set for one mode is set back
// for the other, so a size added to one side needs its counterpart.
void OnAirStrip::setCompact(bool compact)
{
    // The code below moves a layout from one parent to another and assumes that it sits in the
    // place of the opposite mode, so a repeated call must stop here.
    if (compact == m_compact) {
        return;
    }
    m_compact = compact;
    const int margin = compact ? kCompactMargin : kMargin;
    layout()->setContentsMargins(16, margin, 16, margin);

    const int artwork = compact ? kCompactArtworkSize : kArtworkSize;
    m_artworkBlock->setFixedSize(artwork, artwork);
    m_artwork->setTileSize(artwork);
    // This and the pill below follow the artwork by hand. Compact, with a pill 18 high, its top is
    // at 60 - 4 - 18 = 38.
    m_artworkOutline->setGeometry(0, 0, artwork, artwork);
    m_livePill->move(compact ? 4 : 6, artwork - (compact ? 4 : 6) - m_livePill->height());

    // Compact, the chips follow the badges on their row (a chip cut short tells its text in its
    // tool tip), and the waveform keeps a usable width beside the wider time panel.
    m_titleLayout->setSpacing(compact ? 2 : 6);
    m_titleLayout->parentWidget()->setMinimumWidth(compact ? kCompactTitleColumnMinimumWidth : kTitleColumnMinimumWidth);
    m_waveformColumn->setMinimumWidth(compact ? kCompactWaveformMinimumWidth : 0);
    if (compact) {
        // A layout can have one parent at a time, so it is taken out of the column before it goes
        // into the row. The badge row then holds three badges and a stretch; index 4 - 1 = 3 puts
        // the chips between them.
        m_titleLayout->removeItem(m_chipRow);
        m_badgeRow->insertLayout(m_badgeRow->count() - 1, m_chipRow);
    } else {
        m_badgeRow->removeItem(m_chipRow);
        m_titleLayout->addLayout(m_chipRow);
    }

    m_waveformSlot->setFixedHeight(compact ? kCompactWaveformFormHeight : kWaveformFormHeight);

    // Compact, "Up next" stands right of the clocks behind an upright divider.
    m_timeLayout->setDirection(compact ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_timeLayout->setContentsMargins(12, compact ? 4 : 8, 12, compact ? 4 : 8);
    m_timeLayout->setSpacing(compact ? 10 : 7);
    if (compact) {
        // setFixedSize() sets the minimum height to the huge maximum too. Resetting the minimum to
        // 0 leaves the line one point wide and free to take the height of the panel.
        m_timeDivider->setFixedSize(1, QWIDGETSIZE_MAX);
        m_timeDivider->setMinimumHeight(0);
        m_nextBlock->setFixedWidth(kNextBlockWidth);
    } else {
        // Undoes the upright shape: the width is freed in both directions before the height is
        // fixed at one point again.
        m_timeDivider->setMinimumWidth(0);
        m_timeDivider->setMaximumWidth(QWIDGETSIZE_MAX);
        m_timeDivider->setFixedHeight(1);
        m_nextBlock->setMinimumWidth(0);
        m_nextBlock->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Compact, the width is the sum of the parts side by side: clocks 224, spacing 10, divider 1,
    // spacing 10, next block 140, together 385. The spacing of 10 set above and the two tens here
    // must change together.
    m_timePanel->setFixedWidth(compact ? kCompactClocksWidth + 10 + 1 + 10 + kNextBlockWidth : kTimePanelWidth);
    // Compact, the title column shares the width evenly with the waveform, for its chips.
    static_cast<QBoxLayout*>(m_playingFace->layout())->setStretch(2, compact ? 1 : 2);
    // A face the stack does not show learns of its parts' new sizes only when told.
    for (QWidget* part : {m_titleLayout->parentWidget(), m_waveformColumn, static_cast<QWidget*>(m_timePanel), m_playingFace}) {
        part->updateGeometry();
    }
    updateGeometry();
}

// The stack learns late of a change inside the face it does not show, so the strip asks both.
QSize OnAirStrip::sizeHint() const
{
    // Takes the taller face whichever one is showing. With faces of 110 and 70 and margins of 12
    // above and below, the height is 134 in both states.
    const QMargins margins = layout()->contentsMargins();
    const int faces = std::max(m_playingFace->sizeHint().height(), m_idleFace->sizeHint().height());
    return {QWidget::sizeHint().width(), faces + margins.top() + margins.bottom()};
}

QSize OnAirStrip::minimumSizeHint() const
{
    // The minimum height equals the preferred one, so a crowded window can't squeeze the strip.
    return {QWidget::minimumSizeHint().width(), sizeHint().height()};
}

// --- Derived values --------------------------------------------------------------------------------

QString OnAirStrip::formatClock(double seconds)
{
    // Zero, negative, infinite and NaN values read as "00:00". Writing the test as not greater
    // than zero, beside the check for finite values, covers them all before the conversion to an
    // integer.
    if (!std::isfinite(seconds) || !(seconds > 0)) {
        return QStringLiteral("00:00");
    }
    // Fractions are cut off, not rounded: 59.9 gives "00:59". Hours appear from 3600 seconds on:
    // 125 gives "02:05" and 3725 gives "1:02:05".
    const qint64 whole = qint64(std::floor(seconds));
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    const qint64 rest = whole % 60;
    if (whole < 3600) {
        return QString::asprintf("%02lld:%02lld", minutes, rest);
    }
    return QString::asprintf("%lld:%02lld:%02lld", hours, minutes, rest);
}

// A current item alone isn't enough: unless its status is playing the result is empty, and
// refresh() shows the idle face.
std::optional<PlayoutItem> OnAirStrip::playingItem() const
{
    std::optional<PlayoutItem> item = m_engine.currentItem();
    if (item && item->status == PlayoutItem::PlayoutStatus::playing) {
        return item;
    }
    return std::nullopt;
}

// Takes the row right after the current one, whatever its status. Without a current row, or on the
// last row, there is no next item.
std::optional<PlayoutItem> OnAirStrip::nextItem() const
{
    const std::optional<int> current = m_engine.currentIndex();
    if (current && m_engine.isValidIndex(*current + 1)) {
        return m_engine.items().at(*current + 1);
    }
    return std::nullopt;
}

QColor OnAirStrip::waveformColor() const
{
    return m_waveformColor;
}

double OnAirStrip::progressFraction() const
{
    // Measured against the item's end time rather than its duration, as the remaining clock is, so
    // the two reach their ends together. At 60 seconds with an end of 180 the result is a third; a
    // missing or invalid end gives 0.
    const double end = m_engine.currentItemEndTime();
    if (!(end > 0)) {
        return 0;
    }
    const double fraction = m_engine.currentPlaybackTime() / end;
    return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
}

// The stretch of a song from its trim start to its intro point, in seconds, marked on the
// waveform. Items that aren't songs or have no intro point have none.
std::optional<std::pair<double, double>> OnAirStrip::introHighlightRange() const
{
    const std::optional<PlayoutItem> item = playingItem();
    if (!item || !item->isSong() || !item->introPointSeconds) {
        return std::nullopt;
    }
    // An intro must be longer than 0.05 seconds to be marked. With a trim start of 2.0, an intro
    // point of 14.0 gives the range 2.0 to 14.0, while one of 2.03 gives none.
    if (item->defaultTrimStartSeconds + 0.05 < *item->introPointSeconds) {
        return std::make_pair(item->defaultTrimStartSeconds, *item->introPointSeconds);
    }
    return std::nullopt;
}

// Chooses the form from the setting, the loading state and the loaded analysis. The bar stands for
// a waveform switched off; the skeleton covers loading as well as a lookup that found nothing.
OnAirStrip::WaveformForm OnAirStrip::waveformForm() const
{
    if (!m_showWaveform) {
        return WaveformForm::progressBar;
    }
    if (m_loadingWaveform && !m_waveformAnalysis) {
        return WaveformForm::skeleton;
    }
    const std::optional<PlayoutItem> item = playingItem();
    // The id is compared so that an analysis belonging to the previous item isn't drawn for the
    // one now playing.
    if (m_waveformAnalysis && item && m_waveformItemID == item->id) {
        return WaveformForm::waveform;
    }
    return WaveformForm::skeleton;
}

// --- Refreshing ------------------------------------------------------------------------------------

void OnAirStrip::readSettings()
{
    const UserDefaults& defaults = UserDefaults::standard();
    // A missing key counts as on, so its presence is tested before the value is read.
    m_showWaveform = defaults.object(kShowWaveformKey).isValid() ? defaults.boolForKey(kShowWaveformKey) : true;
    const QString hex = defaults.stringForKey(kWaveformColorKey).value_or(kDefaultWaveformColor);
    // There are two fallbacks: no stored text gives the default blue, and text that isn't a colour
    // gives the accent colour.
    m_waveformColor = colorFromHex(hex).value_or(namedColor(NamedColor::accent));
}

void OnAirStrip::refresh()
{
    const std::optional<PlayoutItem> item = playingItem();
    // The face is chosen first, because refreshTimes() at the end returns early unless the playing
    // face is the current one.
    m_faces->setCurrentWidget(item ? m_playingFace : m_idleFace);
    m_itemCount->setText(QString::asprintf("%lld", qint64(m_engine.items().size())) + QStringLiteral(" items"));
    if (item) {
        refreshPlaying(*item);
    }
    // The key is the id of the playing item, or empty when nothing plays. Many signals arrive for
    // the same item, and the comparison keeps them from restarting its lookup. A hidden strip
    // starts none; showEvent() catches up.
    const std::optional<QUuid> key = item ? std::optional<QUuid>(item->id) : std::nullopt;
    if (isVisible() && (!m_waveformLoadStarted || key != m_waveformLoadKey)) {
        startWaveformLoad();
    }
    // Comes after the load has started, so the area already reflects the new loading state instead
    // of the previous item's waveform.
    refreshWaveformArea();
    refreshTimes();
}

void OnAirStrip::refreshPlaying(const PlayoutItem& item)
{
    // An empty address is passed as no address at all.
    m_artwork->setArtwork(item.albumArt, item.albumArtPath, item.url.isEmpty() ? std::nullopt : std::optional<QUrl>(item.url));
    // A voice take plays as an imaging row but is told as what it is.
    if (item.isVoiceTrack) {
        m_kindBadge->setText(QStringLiteral("VOICE TRACK"));
        m_kindBadge->setBadgeColor(namedColor(NamedColor::purple));
    } else {
        m_kindBadge->setText(item.isImaging() ? QStringLiteral("IMAGING") : QStringLiteral("MUSIC"));
        // Music takes the waveform's colour, so changing that setting recolours the badge too.
        m_kindBadge->setBadgeColor(item.isImaging() ? namedColor(NamedColor::orange) : m_waveformColor);
    }
    m_title->setText(item.title);
    // The fallback text applies when the artist is absent; an artist that is present but empty
    // stays empty.
    m_artist->setText(item.artist.value_or(item.isImaging() ? QStringLiteral("Imaging") : QStringLiteral("Unknown artist")));
    m_albumChip->setVisible(item.albumName && !item.albumName->isEmpty());
    m_albumChip->setText(item.albumName.value_or(QString()));
    m_durationChip->setVisible(item.duration.has_value());
    m_durationChip->setText(item.duration.value_or(QString()));

    const std::optional<PlayoutItem> next = nextItem();
    m_nextTitle->setText(next ? next->title : QStringLiteral("Nothing queued"));
    // Unlike the current item, an upcoming song without an artist shows an empty line, and the
    // tooltip then leaves out the dash as well.
    m_nextArtist->setText(next ? next->artist.value_or(next->isImaging() ? QStringLiteral("Imaging") : QString()) : QString());
    // A narrow block cuts the next title: the whole of what comes next is one hover away anywhere
    // on the block.
    const QString artist = m_nextArtist->text();
    m_nextBlock->setToolTip(QStringLiteral("Up next: ") + m_nextTitle->text() + (artist.isEmpty() ? QString() : QStringLiteral(" \u2014 ") + artist));
}

void OnAirStrip::refreshTimes()
{
    // Asks whether the face would be visible if the strip were, so the clocks are also brought up
    // to date while the strip itself is hidden.
    if (!m_playingFace->isVisibleTo(this)) {
        return;
    }
    const double position = m_engine.currentPlaybackTime();
    const double duration = m_engine.currentItemDuration();
    m_elapsedClock->setText(formatClock(position));
    m_durationClock->setText(formatClock(duration));
    // Counts to the item's end time and stops at zero: an end of 180 at position 170.5 leaves 9.5,
    // shown as "00:09".
    m_remainingClock->setText(formatClock(std::max(m_engine.currentItemEndTime() - position, 0.0)));
    const std::optional<double> intro = m_engine.introRemainingSeconds();
    if (intro) {
        m_introClock->setText(formatClock(*intro));
    }
    // The badge and the block come and go together.
    m_introBlock->setVisible(intro.has_value());
    m_introBadge->setVisible(intro.has_value());
    const double fraction = progressFraction();
    // The bar, the skeleton and the waveform all get the position, so whichever form is shown next
    // is already at the right place.
    m_progressBar->setFraction(fraction);
    m_skeleton->meter()->setProgress(fraction);
    m_waveformView->setPlayback(position, duration);
}

void OnAirStrip::refreshWaveformArea()
{
    // The colour goes to all three forms, not just the visible one, so a later switch needs no
    // extra step.
    m_progressBar->setTint(m_waveformColor);
    m_skeleton->meter()->setAccentColor(m_waveformColor);
    m_waveformView->setAccentColor(m_waveformColor);
    const WaveformForm form = waveformForm();
    // waveformForm() returns this form only with an analysis present, so reading it here is valid.
    if (form == WaveformForm::waveform) {
        m_waveformView->setWaveform(m_waveformAnalysis->waveform);
        m_waveformView->setSeekDuration(m_engine.currentItemDuration());
        m_waveformView->setHighlightRange(introHighlightRange());
    }
    // The bar sits in the 50-point slot; the waveform and the skeleton reach past it.
    QWidget* shown = form == WaveformForm::progressBar ? static_cast<QWidget*>(m_progressBar)
        : form == WaveformForm::waveform                ? static_cast<QWidget*>(m_waveformView)
                                                        : static_cast<QWidget*>(m_skeleton);
    m_waveformArea->setCurrentWidget(shown);
}

// Runs on the repeating timer and touches only what moves with time; texts, artwork and the choice
// of form wait for a signal. The seek duration is passed again so that seeking follows the
// engine's present value.
void OnAirStrip::renderTick()
{
    if (!m_engine.isPlaying()) {
        return;
    }
    refreshTimes();
    m_waveformView->setSeekDuration(m_engine.currentItemDuration());
}

// Brings the timer in line with two conditions, visibility and playback. It can be called at any
// time and as often as needed: it starts a timer only if none runs and cancels only one that does.
void OnAirStrip::followRenderTick()
{
    const bool wanted = isVisible() && m_engine.isPlaying();
    if (wanted && m_renderTick == kNoTimer) {
        m_renderTick = m_clock.every(kRenderTickSeconds, [this] { renderTick(); }, this);
    } else if (!wanted && m_renderTick != kNoTimer) {
        m_clock.cancel(m_renderTick);
        m_renderTick = kNoTimer;
    }
}

// --- Waveform loading ------------------------------------------------------------------------------

void OnAirStrip::startWaveformLoad()
{
    const std::optional<PlayoutItem> item = playingItem();
    // The flag and the key are recorded before the early return below, so an idle strip or a
    // waveform switched off isn't tried again at each refresh.
    m_waveformLoadStarted = true;
    m_waveformLoadKey = item ? std::optional<QUuid>(item->id) : std::nullopt;
    // Each load takes a new number and its callback keeps it. If item A was looked up as 4 and B
    // begins as 5, the late answer for A finds 5 and is dropped.
    const quint64 generation = ++m_waveformGeneration;
    if (!m_showWaveform || !item) {
        m_waveformAnalysis.reset();
        m_waveformItemID.reset();
        m_loadingWaveform = false;
        return;
    }
    // The state is set before the lookup starts, so an answer finds it ready however soon it
    // comes, and the skeleton shows meanwhile.
    m_waveformItemID = item->id;
    m_loadingWaveform = true;
    m_waveformAnalysis.reset();
    // The lookup can outlast the strip; the guarded pointer becomes null when the strip is
    // destroyed, and the callback then does nothing.
    const QPointer<OnAirStrip> strip(this);
    const QUuid itemID = item->id;
    const QUrl url = item->url;
    cachedAudioAnalysis(url, [strip, generation, itemID, url](std::optional<AudioAnalysis> analysis) {
        if (strip && strip->m_waveformGeneration == generation) {
            strip->finishWaveformLookup(itemID, url, std::move(analysis));
        }
    });
}

void OnAirStrip::finishWaveformLookup(const QUuid& itemID, const QUrl& url, std::optional<AudioAnalysis> analysis)
{
    const std::optional<PlayoutItem> item = playingItem();
    // The generation changes when a load starts or the strip hides, not when an item merely stops,
    // so the item is checked once more.
    if (!item || item->id != itemID) {
        return;
    }
    if (analysis) {
        m_waveformAnalysis = std::move(analysis);
        m_waveformItemID = itemID;
        m_loadingWaveform = false;
    } else {
        // Without an analysis the skeleton stays, now as the final form for this playing; it still
        // shows progress and accepts seeks.
        m_loadingWaveform = false;
        // Warms the caches for the next time this file plays; the result is not taken here, and
        // the job outlives the strip.
        m_clock.after(kWaveformWarmUpDelaySeconds, [url] {
            loadAudioAnalysis(url, kWarmUpResolution, AnalysisPriority::background, [](std::optional<AudioAnalysis>) {});
        });
    }
    refreshWaveformArea();
}

// --- Seeking ---------------------------------------------------------------------------------------

void OnAirStrip::seekFromSkeleton(double fraction)
{
    const double duration = m_engine.currentItemDuration();
    // Very short or unknown durations are ignored, as a fraction of them gives no useful position.
    // With 200 seconds, a fraction of 0.25 seeks to 50.
    if (duration > 0.1) {
        m_engine.schedule().seek(duration * fraction);
    }
}

// --- Showing ---------------------------------------------------------------------------------------

void OnAirStrip::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Clearing the flag makes refresh() start a lookup even for an item whose id hasn't changed,
    // since hiding discarded any lookup still running.
    m_waveformLoadStarted = false;
    refresh();
    followRenderTick();
}

void OnAirStrip::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The lookup under way belongs to this showing; its answer is dropped.
    ++m_waveformGeneration;
    m_waveformLoadStarted = false;
    // The strip is no longer visible, so this cancels the tick and playback goes on without clock
    // updates here.
    followRenderTick();
}

void OnAirStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The gradient spans the whole strip, so a new size makes the cached picture useless; the next
    // paint builds it again.
    m_background = QPixmap();
}

void OnAirStrip::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    // The picture is also rebuilt when the pixel ratio changes, for instance on a move to another
    // screen, as it holds device pixels: 1200 by 110 points at ratio 2 make 2400 by 220 pixels.
    if (m_background.isNull() || m_background.devicePixelRatio() != ratio) {
        m_background = QPixmap(size() * ratio);
        m_background.setDevicePixelRatio(ratio);
        QPainter painter(&m_background);
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        gradient.setColorAt(0, namedColor(NamedColor::panelBackground));
        gradient.setColorAt(0.5, namedColor(NamedColor::panelBackground, 0.94));
        gradient.setColorAt(1, namedColor(NamedColor::appBackground));
        // A solid base goes down first because the gradient is slightly transparent towards its
        // middle and a new pixmap starts with undefined content.
        painter.fillRect(rect(), namedColor(NamedColor::appBackground));
        painter.fillRect(rect(), gradient);
        painter.fillRect(QRectF(0, height() - 1, width(), 1), QColor::fromRgbF(1, 1, 1, 0.08f));
    }
    QPainter painter(this);
    // Copies just the part that needs repainting, which keeps frequent clock updates cheap. The
    // source rectangle is in device pixels: at ratio 2, an area at 10, 0 of 5 by 5 points is read
    // from 20, 0 with 10 by 10 pixels.
    const QRect dirty = event->rect();
    painter.drawPixmap(dirty, m_background, QRectF(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio).toRect());
}

} // namespace kestovane
