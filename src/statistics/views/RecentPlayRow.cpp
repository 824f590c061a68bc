/*
 * Builds the widgets of one play once and refills them for each new item. The constructor lays out
 * artwork, texts and time, all without content until setItem is called. setItem then derives the
 * type, the texts and the album's visibility from the item alone, so nothing of the previous play
 * remains in a reused row. The badge and the pill are types local to this file; the class holds
 * them by their base types, and setItem casts them back.
 */
#include "statistics/views/RecentPlayRow.h"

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
// 9 px of symbol with 5 px of padding on either side makes 19 px; TypeBadge::paintEvent draws the
// symbol at that same offset of 5.
constexpr int kRecentPlayBadgeSize = kBadgeSymbol + 2 * 5;
constexpr int kBadgeOverhang = 4;

ElidedLabel* elided(const QString& text, const TextStyle& style, const QColor& color, QWidget* parent)
{
    auto* label = new ElidedLabel(text, parent);
    label->setElideMode(Qt::ElideRight);
    label->setFont(TypeScale::font(style, label->font()));
    TypeScale::setTextColor(label, color);
    // With the Ignored policy a long text does not ask for width: the label takes what the layout
    // leaves it and elides the rest.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// The round type badge over the artwork's corner.
class TypeBadge final : public QWidget {
public:
    explicit TypeBadge(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(kRecentPlayBadgeSize, kRecentPlayBadgeSize);
    }

    void setImaging(bool imaging)
    {
        if (imaging == m_imaging) {
            return;
        }
        m_imaging = imaging;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(namedColor(m_imaging ? NamedColor::orange : NamedColor::green, 0.95));
        painter.drawEllipse(QRectF(rect()));
        // The offset is the padding counted in kRecentPlayBadgeSize; changing one without the
        // other moves the symbol off centre.
        const QRectF symbol(5, 5, kBadgeSymbol, kBadgeSymbol);
        SymbolIcons::paint(painter, symbol,
            m_imaging ? QStringLiteral("dot.radiowaves.left.and.right") : QStringLiteral("music.note"),
            namedColor(NamedColor::white));
    }

private:
    bool m_imaging = false;
};

// "SONG", "IMG" or "VT" (a voice take) in the type's colour on a faint capsule of the same colour.
class TypePill final : public QLabel {
public:
    explicit TypePill(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setFont(TypeScale::font(TextStyle{9, QFont::Bold}, font()));
        // The margins count towards the label's size hint, so the capsule, which fills the whole
        // widget, stays clear of the letters.
        setContentsMargins(5, 2, 5, 2);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setType(const QString& text, const QColor& tint)
    {
        // A row given a play of the same kind keeps its pill as drawn.
        if (text == this->text() && tint == m_tint) {
            return;
        }
        m_tint = tint;
        TypeScale::setTextColor(this, tint);
        setText(text);
        // QLabel ignores an unchanged text, so the repaint is requested here for the capsule,
        // which is drawn from m_tint.
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        QColor fill = m_tint;
        fill.setAlphaF(0.14f);
        painter.fillPath(capsule, fill);
        // QLabel::paintEvent opens its own painter on this widget, and Qt allows only one active
        // at a time. The capsule has to be finished first anyway, so that the text lands on top of
        // it.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor m_tint;
};

} // namespace

RecentPlayRow::RecentPlayRow(std::shared_ptr<ArtworkImageCache> cache, NowPlayingArtworkView::Loader loader, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(12);
    row->addWidget(makeArtwork(std::move(cache), std::move(loader)), 0, Qt::AlignVCenter);
    // The texts have the only stretch factor in the row, so they take the spare width and the time
    // stays at the trailing edge.
    row->addLayout(makeTexts(), 1);
    row->addSpacing(8);
    m_time = TypeScale::label(QString(), TypeScale::caption.digits(), namedColor(NamedColor::secondaryLabel), this);
    row->addWidget(m_time, 0, Qt::AlignVCenter);
}

void RecentPlayRow::setItem(const RecentPlayedItem& item)
{
    m_imaging = isImaging(item);
    m_artwork->setArtwork(item.albumArt, item.albumArtPath, item.url);
    // The cast holds because makeArtwork assigns m_badge a TypeBadge and nothing else sets it; the
    // same goes for m_pill, which makeTexts creates as a TypePill.
    static_cast<TypeBadge*>(m_badge)->setImaging(m_imaging);
    m_title->setText(item.title);
    // The voice flag comes before the type here: a voice track typed "imaging" gets the purple VT
    // pill, while m_imaging and the badge go by the type alone.
    if (item.isVoiceTrack) {
        static_cast<TypePill*>(m_pill)->setType(QStringLiteral("VT"), namedColor(NamedColor::purple));
    } else {
        static_cast<TypePill*>(m_pill)->setType(m_imaging ? QStringLiteral("IMG") : QStringLiteral("SONG"),
            namedColor(m_imaging ? NamedColor::orange : NamedColor::green));
    }
    m_artist->setText(artistText(item));
    const bool hasAlbum = item.albumName && !item.albumName->isEmpty();
    m_album->setText(hasAlbum ? *item.albumName : QString());
    // A hidden label takes no room in the layout, so a row without an album closes up instead of
    // showing an empty line.
    m_album->setVisible(hasAlbum);
    m_time->setText(timeText(item));
}

// The first match wins: a non-empty artist, then the voice flag, then the type. A voice track
// typed "imaging" with an empty artist therefore reads "Voice Track", not "Imaging".
QString RecentPlayRow::artistText(const RecentPlayedItem& item)
{
    if (item.artist && !item.artist->isEmpty()) {
        return *item.artist;
    }
    if (item.isVoiceTrack) {
        return QStringLiteral("Voice Track");
    }
    return isImaging(item) ? QStringLiteral("Imaging") : QStringLiteral("Unknown Artist");
}

QString RecentPlayRow::timeText(const RecentPlayedItem& item)
{
    // The conversion must come before the date is dropped: a play at 23:30 UTC reads as 01:30
    // where local time is two hours ahead.
    return QLocale().toString(item.date.toLocalTime().time(), QLocale::ShortFormat);
}

QWidget* RecentPlayRow::makeArtwork(std::shared_ptr<ArtworkImageCache> cache, NowPlayingArtworkView::Loader loader)
{
    // The badge overhangs the artwork's bottom-trailing corner, so the holder is a little larger.
    auto* holder = new QWidget(this);
    holder->setFixedSize(kArtworkSize + kBadgeOverhang, kArtworkSize + kBadgeOverhang);
    m_artwork = new NowPlayingArtworkView(kArtworkSize, holder, std::move(loader));
    m_artwork->setImageCache(std::move(cache));
    // Created after the artwork in the same holder, so it is stacked above it.
    m_badge = new TypeBadge(holder);
    // The holder is 54 + 4 = 58 px and the badge 19, so it sits at 39 and ends flush with the
    // holder's corner, 4 px beyond the artwork.
    m_badge->move(kArtworkSize + kBadgeOverhang - kRecentPlayBadgeSize, kArtworkSize + kBadgeOverhang - kRecentPlayBadgeSize);
    return holder;
}

QLayout* RecentPlayRow::makeTexts()
{
    // Created without a parent; the constructor's addLayout takes ownership of it. The labels
    // belong to the row itself.
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    m_title = elided(QString(), TextStyle{13, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), this);
    // The title gives up its width before the pill, which stays right behind it.
    m_title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titleLine->addWidget(m_title);
    m_pill = new TypePill(this);
    titleLine->addWidget(m_pill, 0, Qt::AlignVCenter);
    // Takes the spare width when the title is short, so the pill is not pushed to the far side.
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    m_artist = elided(QString(), TypeScale::caption, namedColor(NamedColor::secondaryLabel), this);
    column->addWidget(m_artist);
    m_album = elided(QString(), TypeScale::caption2, namedColor(NamedColor::secondaryLabel, 0.85), this);
    column->addWidget(m_album);
    return column;
}

void RecentPlayRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset centres the 1 px outline on whole pixels and keeps it inside the
    // widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.fillPath(shape, namedColor(NamedColor::controlBackground, 0.86));
    painter.setPen(QPen(namedColor(NamedColor::separator, 0.35), 1));
    painter.drawPath(shape);
}

} // namespace kestovane
