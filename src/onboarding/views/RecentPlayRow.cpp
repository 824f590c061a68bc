/*
 * Shows one recently played item as a rounded card: artwork with a type badge, then the texts,
 * then the time of play. The constructor settles first whether the item is imaging, because the
 * helpers that build the artwork and the texts read that flag to pick the badge, the pill and the
 * tint. The contents are filled in while the row is built; paintEvent only draws the card behind
 * them.
 */
#include "onboarding/views/RecentPlayRow.h"

#include "platform/views/ArtworkImageCache.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestovane {

namespace {

constexpr double kCornerRadius = 14;
constexpr int kBadgeSymbol = 9;
// The symbol plus 5 pixels on each side: 9 + 2 * 5 = 19. TypeBadge::paintEvent places the symbol
// at the same 5, so the two must change together.
constexpr int kBadgeSize = kBadgeSymbol + 2 * 5;
constexpr int kBadgeOverhang = 4;

// The ignored horizontal policy keeps the text's length out of the layout's width, so a long text
// is elided instead of widening the row.
ElidedLabel* elided(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent)
{
    auto* label = new ElidedLabel(text, parent);
    label->setElideMode(Qt::ElideRight);
    label->setFont(TypeScale::font(style, label->font()));
    TypeScale::setTextColor(label, color);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// The round type badge over the artwork's corner.
class TypeBadge final : public QWidget {
public:
    TypeBadge(bool imaging, QWidget* parent)
        : QWidget(parent)
        , m_imaging(imaging)
    {
        setFixedSize(kBadgeSize, kBadgeSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(namedColor(m_imaging ? NamedColor::orange : NamedColor::green, 0.95));
        painter.drawEllipse(QRectF(rect()));
        const QRectF symbol(5, 5, kBadgeSymbol, kBadgeSymbol);
        SymbolIcons::paint(painter, symbol,
            m_imaging ? QStringLiteral("dot.radiowaves.left.and.right") : QStringLiteral("music.note"),
            namedColor(NamedColor::white));
    }

private:
    bool m_imaging;
};

} // namespace

RecentPlayRow::RecentPlayRow(const RecentPlayedItem& item, std::shared_ptr<ArtworkImageCache> cache,
    NowPlayingArtworkView::Loader loader, QWidget* parent)
    : QWidget(parent)
    , m_imaging(isImaging(item))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    row->addWidget(makeArtwork(item, std::move(cache), std::move(loader)), 0, Qt::AlignVCenter);
    // The stretch gives the spare width to the texts; the artwork and the time get none of it.
    row->addLayout(makeTexts(item), 1);
    row->addSpacing(8);
    m_time = TypeScale::label(timeText(item), TypeScale::caption.digits(), namedColor(NamedColor::secondaryLabel), this);
    row->addWidget(m_time, 0, Qt::AlignVCenter);
}

// A missing artist and an empty one are treated alike. The result depends on the item alone, not
// on the row's state.
QString RecentPlayRow::artistText(const RecentPlayedItem& item)
{
    if (item.artist && !item.artist->isEmpty()) {
        return *item.artist;
    }
    return isImaging(item) ? QStringLiteral("Imaging") : QStringLiteral("Unknown Artist");
}

// The moment is converted to local time before the date is dropped, and the system locale's short
// form decides between, say, 14:05 and 2:05 PM.
QString RecentPlayRow::timeText(const RecentPlayedItem& item)
{
    return QLocale().toString(item.date.toLocalTime().time(), QLocale::ShortFormat);
}

QWidget* RecentPlayRow::makeArtwork(const RecentPlayedItem& item, std::shared_ptr<ArtworkImageCache> cache,
    NowPlayingArtworkView::Loader loader)
{
    // The badge overhangs the artwork's bottom-trailing corner, so the holder is a little larger.
    auto* holder = new QWidget(this);
    holder->setFixedSize(kArtworkSize + kBadgeOverhang, kArtworkSize + kBadgeOverhang);
    m_artwork = new NowPlayingArtworkView(kArtworkSize, holder, std::move(loader));
    m_artwork->setImageCache(std::move(cache));
    // The cache is set before this call, so it is already in place when the artwork is requested.
    m_artwork->setArtwork(item.albumArt, item.albumArtPath, item.url);
    auto* badge = new TypeBadge(m_imaging, holder);
    // The offset is kArtworkSize + 4 - 19, so 15 pixels of the badge lie over the artwork and 4
    // hang past it, ending flush with the holder's edge. Being created after the artwork, the
    // badge is stacked above it.
    badge->move(kArtworkSize + kBadgeOverhang - kBadgeSize, kArtworkSize + kBadgeOverhang - kBadgeSize);
    return holder;
}

QLayout* RecentPlayRow::makeTexts(const RecentPlayedItem& item)
{
    const QColor tint = namedColor(m_imaging ? NamedColor::orange : NamedColor::green);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    m_title = elided(item.title, TextStyle{13, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), this);
    // The title gives up its width before the pill, which stays right behind it.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titleLine->addWidget(m_title);
    m_pill = TypeScale::label(m_imaging ? QStringLiteral("IMG") : QStringLiteral("SONG"), TextStyle{9, QFont::Bold}, tint, this);
    m_pill->setContentsMargins(5, 2, 5, 2);
    m_pill->setAutoFillBackground(false);
    // The pill's fill is the colour of its text at 14 percent opacity, passed as separate red,
    // green and blue numbers.
    m_pill->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1, %2, %3, 0.14); border-radius: 7px; }")
                              .arg(tint.red()).arg(tint.green()).arg(tint.blue()));
    titleLine->addWidget(m_pill, 0, Qt::AlignVCenter);
    // Takes the leftover width, so after a short title the pill is not pushed to the far edge.
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    m_artist = elided(artistText(item), TypeScale::caption, namedColor(NamedColor::secondaryLabel), this);
    column->addWidget(m_artist);
    // Without an album name no label is made and m_album is not assigned, so the column is one
    // line shorter.
    if (item.albumName && !item.albumName->isEmpty()) {
        m_album = elided(*item.albumName, TypeScale::caption2, namedColor(NamedColor::secondaryLabel, 0.85), this);
        column->addWidget(m_album);
    }
    return column;
}

void RecentPlayRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel outline crisp and inside the widget: in a row 100
    // wide the path runs from 0.5 to 99.5, and the stroke covers 0 to 1 and 99 to 100.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, namedColor(NamedColor::controlBackground, 0.86));
    painter.setPen(QPen(namedColor(NamedColor::separator, 0.35), 1));
    painter.drawPath(shape);
}

} // namespace kestovane
