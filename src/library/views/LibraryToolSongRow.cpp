/*
 * Builds one row of a library check: thumbnail, title, a detail line that depends on the kind of
 * check, duration and icon buttons. The row reads the song only while it is being constructed and
 * keeps just the actions, so a changed song needs a new row. Buttons and a click on the row itself
 * end in the caller's callbacks.
 */
#include "library/views/LibraryToolSongRow.h"

#include "library/views/ArtworkCell.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {

namespace {

QToolButton* iconButton(const QString& symbol, const QColor& color, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(SymbolIcons::icon(symbol, color, QSize(14, 14)));
    button->setToolTip(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The text is cut at 420 pixels, measured after the font is set, and the tooltip keeps it whole.
// Plain text format shows markup characters in a title as they are. The ignored horizontal size
// lets the label shrink with the row instead of forcing it wider.
QLabel* oneLine(const QString& text, int pixelSize, bool semibold, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    label->setTextFormat(Qt::PlainText);
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, 420));
    label->setToolTip(text);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

// Picks the detail that helps to judge the problem. For "/music/Ann/Demo/01.mp3" by Ann, missing
// metadata gives "Ann / 01.mp3" and duplicates "Ann / Demo", the folder that tells copies apart. A
// duration of 3.14 s reads "3.1s".
QString LibraryToolSongRow::detailText(const Song& song, LibraryToolKind kind)
{
    const QString path = song.url.path();
    switch (kind) {
    case LibraryToolKind::missingFiles:
        return path;
    case LibraryToolKind::missingMetadata:
        return song.artist + QStringLiteral(" / ") + QFileInfo(path).fileName();
    case LibraryToolKind::missingAlbumArt:
        return song.artist;
    case LibraryToolKind::duplicates:
        return song.artist + QStringLiteral(" / ") + QFileInfo(path).dir().dirName();
    case LibraryToolKind::suspiciousDurations:
        return song.artist + QStringLiteral(" / ")
            + (song.durationSeconds ? QString::asprintf("%.1fs", *song.durationSeconds) : QStringLiteral("No duration"));
    }
    return {};
}

// The caller must supply onEdit and onReveal, as their buttons call them without a check. onRemove
// and onSelect may be left empty.
LibraryToolSongRow::LibraryToolSongRow(const Song& song, LibraryToolKind kind, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    const QColor secondary = namedColor(NamedColor::secondaryLabel);

    auto* artwork = new ArtworkCell(34, this);
    artwork->setArtwork(song.albumArt, song.albumArtPath, song.id.toString(QUuid::WithoutBraces).toUpper());

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(oneLine(song.title, 12, true, namedColor(NamedColor::primaryLabel), this));
    texts->addWidget(oneLine(detailText(song, kind), 11, false, secondary, this));

    auto* duration = new QLabel(song.duration.value_or(QStringLiteral("--:--")), this);
    duration->setObjectName(QStringLiteral("duration"));
    QFont digits = duration->font();
    digits.setPixelSize(11);
    duration->setFont(digits);
    duration->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));

    m_edit = iconButton(QStringLiteral("slider.horizontal.3"), secondary, QStringLiteral("Edit track info"), this);
    m_reveal = iconButton(QStringLiteral("magnifyingglass"), secondary, QStringLiteral("Show in File Manager"), this);
    connect(m_edit, &QToolButton::clicked, this, [this] { m_actions.onEdit(); });
    connect(m_reveal, &QToolButton::clicked, this, [this] { m_actions.onReveal(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(10);
    row->addWidget(artwork);
    // The stretch gives the texts all spare width, which keeps the duration and buttons at the
    // right edge.
    row->addLayout(texts, 1);
    row->addWidget(duration);
    row->addWidget(m_edit);
    row->addWidget(m_reveal);
    // Without a remove action the row has no trash button at all. The member is tested because the
    // parameter has been moved from by now.
    if (m_actions.onRemove) {
        m_remove = iconButton(QStringLiteral("trash"), namedColor(NamedColor::red), QStringLiteral("Remove from Kestovane"), this);
        connect(m_remove, &QToolButton::clicked, this, [this] { m_actions.onRemove(); });
        row->addWidget(m_remove);
    }
}

// Selecting happens on release and only inside the row, so dragging off before letting go cancels
// it. Other buttons, and rows without a select action, go to the base class.
void LibraryToolSongRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_actions.onSelect) {
        m_actions.onSelect();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace kestovane
