/*
 * Shows a dialog that looks one song up and displays the outcome, rebuilding its whole scroll
 * content at each change of state. Showing the sheet or pressing a lookup button calls load, which
 * sets the loading state, renders, and renders again when the answer arrives. render picks the
 * loading block, result card or introduction from m_isLoading and m_result, then adds an error
 * note if there is a message. A result card also starts an artwork fetch, whose image goes
 * straight into the square without another render. Callbacks hold QPointers because the sheet or
 * the square may be gone by then.
 */
#include "library/views/SpotifyTrackInfoSheet.h"

#include "library/trackinfo/CatalogArtworkFetch.h"
#include "library/views/CatalogArtworkSquare.h"
#include "library/views/LyricsTextView.h"
#include "platform/views/ExternalAddressOpener.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SheetChrome.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestovane {
namespace {

// Adapts the service's callback to the sheet's outcome type. It passes on only the result
// alternative, so a failure text can come only from a lookup given to the constructor.
SpotifyTrackInfoSheet::Lookup serviceLookup()
{
    return [](const Song& song, std::function<void(const SpotifyTrackInfoSheet::LookupOutcome&)> done, const CancellationPtr& job) {
        TrackInfoService::lookup(song, [done = std::move(done)](const TrackInfoResult& result) { done(result); }, job);
    };
}

// Replaces the label's interaction flags rather than adding to them, so the text can be selected
// by mouse but links in it do not react to clicks.
QLabel* selectable(QLabel* label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// A label that names its symbol: "Instant Lookup" with a magnifying glass, "Lyrics" with a quote.
QWidget* symbolHeading(const QString& symbol, const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    // The pixmap is requested at the row's device pixel ratio so that the 15 by 15 symbol stays
    // sharp on high-density screens.
    icon->setPixmap(SymbolIcons::pixmap(symbol, QSize(15, 15), namedColor(NamedColor::primaryLabel), row->devicePixelRatioF()));
    layout->addWidget(icon);
    layout->addWidget(TypeScale::label(text, TypeScale::headline, row));
    layout->addStretch(1);
    return row;
}

// A panel in a flat colour with rounded corners, holding a column with the given padding.
RoundedPanel* panel(const QColor& fill, double radius, int padding, int spacing, QWidget* parent, QVBoxLayout** column)
{
    auto* card = new RoundedPanel(fill, radius, parent);
    *column = new QVBoxLayout(card);
    (*column)->setContentsMargins(padding, padding, padding, padding);
    (*column)->setSpacing(spacing);
    return card;
}

// Only a prominent button becomes the dialog's default and answers Return. Auto-default is
// switched off because push buttons in a dialog otherwise have it on and would take that role when
// focused.
QPushButton* linkButton(const QString& symbol, const QString& title, bool prominent, QWidget* parent)
{
    auto* button = new QPushButton(SymbolIcons::icon(symbol, namedColor(NamedColor::primaryLabel)), title, parent);
    button->setDefault(prominent);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// An empty lookup or artwork function is replaced by the service's own, so both members can be
// called without a check. The song is copied and stays fixed for the life of the sheet.
SpotifyTrackInfoSheet::SpotifyTrackInfoSheet(const Song& song, QWidget* parent, Lookup lookup, ArtworkFetch artwork)
    : QDialog(parent)
    , m_song(song)
    , m_lookup(lookup ? std::move(lookup) : serviceLookup())
    , m_artworkFetch(artwork ? std::move(artwork) : ArtworkFetch(&TrackInfoService::fetchCatalogArtwork))
{
    QVBoxLayout* column = beginSheet(*this, QStringLiteral("Track Info"), QSize(620, 520), QSize(680, 620), makeHeader());
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A permanent vertical bar keeps the viewport width the same for short and long content, so
    // wrapped text does not reflow when the loading block gives way to a card.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);
    // Neither loading nor a result is set yet, so this first render puts up the introduction card;
    // m_scroll must exist before it.
    render();
}

// Covers a sheet destroyed without being closed. The artwork fetch is cancelled here and not in
// done, so it may still run while a closed sheet exists.
SpotifyTrackInfoSheet::~SpotifyTrackInfoSheet()
{
    cancelShowJob();
    if (m_artworkJob) {
        m_artworkJob->cancel();
    }
}

QWidget* SpotifyTrackInfoSheet::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(TypeScale::label(QStringLiteral("Track Info"), TextStyle{22, QFont::DemiBold}, header));
    QLabel* subtitle = TypeScale::secondaryLabel(TrackInfoService::trackInfoSubtitle(m_song), TypeScale::caption, header);
    subtitle->setWordWrap(false);
    titles->addWidget(subtitle);
    row->addLayout(titles, 1);
    m_done = new QPushButton(QStringLiteral("Done"), header);
    // Keeps Return for the prominent button of the current card, even though "Done" comes first in
    // the sheet.
    m_done->setAutoDefault(false);
    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(m_done, 0, Qt::AlignVCenter);
    return header;
}

// A dialog can be hidden and shown again; the flag limits the automatic lookup to the first time.
// The job is stored before load runs so that closing can reach it.
void SpotifyTrackInfoSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        m_showJob = Cancellation::make();
        load(m_showJob);
    }
}

// The "Done" button, Escape and the window's close button all end here through reject, which makes
// this the one place to cancel the opening lookup.
void SpotifyTrackInfoSheet::done(int result)
{
    cancelShowJob();
    QDialog::done(result);
}

void SpotifyTrackInfoSheet::cancelShowJob()
{
    // The member is emptied before the cancel, so the destructor finds nothing left to do after
    // done, and a call made during the cancel sees no job.
    if (const CancellationPtr job = std::exchange(m_showJob, nullptr)) {
        job->cancel();
    }
}

// The old result stays in m_result while the lookup runs, hidden by the loading block, and is
// replaced or dropped when the outcome arrives. That block has no buttons, so the sheet's own
// buttons cannot start a second lookup meanwhile.
void SpotifyTrackInfoSheet::load(const CancellationPtr& job)
{
    m_isLoading = true;
    m_errorMessage.reset();
    render();
    const QPointer<SpotifyTrackInfoSheet> self(this);
    m_lookup(m_song, [self](const LookupOutcome& outcome) {
        if (!self) {
            return;
        }
        if (const TrackInfoResult* result = std::get_if<TrackInfoResult>(&outcome)) {
            self->m_result = *result;
        } else {
            // Dropping the earlier result makes render fall back to the introduction card, so
            // after a failed refresh the user sees "Look Up Track" above the error note.
            self->m_result.reset();
            self->m_errorMessage = std::get<QString>(outcome);
        }
        self->m_isLoading = false;
        self->render();
    }, job);
}

// Builds a fresh content widget each time instead of updating the old one. The button and artwork
// members are QPointers, so those belonging to the deleted content turn null by themselves.
void SpotifyTrackInfoSheet::render()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);
    // Loading is tested first because an earlier result may still be set during a refresh.
    if (m_isLoading) {
        column->addWidget(makeLoadingBlock());
    } else if (m_result) {
        column->addWidget(makeResultCard(*m_result));
    } else {
        column->addWidget(makeIntroductionCard());
    }
    if (m_errorMessage) {
        column->addWidget(makeErrorNote(*m_errorMessage));
    }
    column->addStretch(1);
    m_scroll->setWidget(content); // deletes the previous content and its buttons
}

QWidget* SpotifyTrackInfoSheet::makeLoadingBlock()
{
    auto* block = new QWidget;
    block->setMinimumHeight(240);
    auto* column = new QVBoxLayout(block);
    column->setSpacing(12);
    column->addStretch(1);
    auto* progress = new QProgressBar(block);
    // A range from 0 to 0 makes Qt show a busy indicator, as the lookup reports no progress.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setFixedWidth(160);
    column->addWidget(progress, 0, Qt::AlignHCenter);
    QLabel* text = TypeScale::secondaryLabel(
        QStringLiteral("Looking up catalog data, lyrics, and local audio stats..."), TypeScale::caption, block);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addStretch(1);
    return block;
}

QWidget* SpotifyTrackInfoSheet::makeIntroductionCard()
{
    QVBoxLayout* column = nullptr;
    RoundedPanel* card = panel(namedColor(NamedColor::controlBackground), 10, 16, 12, nullptr, &column);
    column->addWidget(symbolHeading(QStringLiteral("magnifyingglass"), QStringLiteral("Instant Lookup"), card));
    column->addWidget(TypeScale::secondaryLabel(
        QStringLiteral("Kestovane uses public catalog and lyrics APIs that do not require setup. Spotify personal play counts are "
                       "not shown because Spotify does not expose per-track user play counts through its public Web API."),
        TypeScale::caption, card));
    m_lookUp = linkButton(QStringLiteral("magnifyingglass"), QStringLiteral("Look Up Track"), true, card);
    // This job is not kept in m_showJob, so closing the sheet does not cancel it; the QPointer in
    // load covers a late answer.
    connect(m_lookUp, &QPushButton::clicked, this, [this] { load(Cancellation::make()); });
    column->addWidget(m_lookUp, 0, Qt::AlignLeft);
    return card;
}

// Combines the song and the lookup result into one card description, and each section below reads
// from that instead of the raw result.
QWidget* SpotifyTrackInfoSheet::makeResultCard(const TrackInfoResult& result)
{
    const TrackInfoCard card = TrackInfoService::makeTrackInfoCard(m_song, result);
    QVBoxLayout* column = nullptr;
    RoundedPanel* box = panel(namedColor(NamedColor::controlBackground), 10, 16, 16, nullptr, &column);
    column->addWidget(makeHeadingRow(card));
    column->addWidget(makeFactGrid(card));
    column->addWidget(makeLyricsSection(card));
    column->addWidget(makeActionRow(card));
    // Must follow makeHeadingRow, which creates the square that the fetched image is meant for.
    startArtwork(card.artwork);
    return box;
}

QWidget* SpotifyTrackInfoSheet::makeHeadingRow(const TrackInfoCard& card)
{
    // Created without a parent; adding it to the card's layout hands it over to the card. The
    // other sections made for the result card work the same way.
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    m_artwork = new CatalogArtworkSquare(row);
    layout->addWidget(m_artwork, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    QLabel* title = TypeScale::label(card.title, TextStyle{20, QFont::DemiBold}, row);
    title->setWordWrap(true);
    texts->addWidget(title);
    QLabel* artist = TypeScale::label(card.artist, TypeScale::headline, namedColor(NamedColor::secondaryLabel), row);
    texts->addWidget(artist);
    QLabel* album = TypeScale::label(card.album, TypeScale::callout, row);
    album->setWordWrap(true);
    texts->addWidget(album);
    texts->addLayout(makeBadgeRow(card.badges, row));
    texts->addStretch(1);
    layout->addLayout(texts, 1);
    return row;
}

QWidget* SpotifyTrackInfoSheet::makeFactGrid(const TrackInfoCard& card)
{
    auto* grid = new QWidget;
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(8);
    layout->setVerticalSpacing(12);
    for (int i = 0; i < card.facts.size(); ++i) {
        QVBoxLayout* tileColumn = nullptr;
        RoundedPanel* tile = panel(QColor(0, 0, 0, int(255 * 0.06)), 8, 10, 3, grid, &tileColumn);
        tileColumn->addWidget(TypeScale::label(card.facts.at(i).first.toUpper(), TypeScale::caption2.weighted(QFont::DemiBold),
            namedColor(NamedColor::secondaryLabel), tile));
        QLabel* value = selectable(TypeScale::label(card.facts.at(i).second, TypeScale::caption, tile));
        value->setWordWrap(true);
        tileColumn->addWidget(value);
        // Fills three columns row by row: the fact at index 4 goes to row 1, column 1.
        layout->addWidget(tile, i / 3, i % 3);
    }
    // All three columns get equal stretch even when there are fewer than three facts, so a single
    // tile keeps to a third of the width.
    for (int c = 0; c < 3; ++c) {
        layout->setColumnStretch(c, 1);
        layout->setColumnMinimumWidth(c, 10);
    }
    return grid;
}

// Without lyrics the section keeps its heading and shows a short notice, returning before the
// badges and the text box are made.
QWidget* SpotifyTrackInfoSheet::makeLyricsSection(const TrackInfoCard& card)
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(symbolHeading(QStringLiteral("text.quote"), QStringLiteral("Lyrics"), section));
    if (!card.lyrics) {
        column->addWidget(TypeScale::secondaryLabel(
            QStringLiteral("No public lyrics match was found for this track."), TypeScale::caption, section));
        return section;
    }
    column->addLayout(makeBadgeRow({QStringLiteral("PLAIN"), card.lyricsSource}, section));
    QVBoxLayout* textColumn = nullptr;
    RoundedPanel* box = panel(QColor(0, 0, 0, int(255 * 0.08)), 8, 14, 0, section, &textColumn);
    auto* lyrics = new LyricsTextView(*card.lyrics, box);
    lyrics->setObjectName(QStringLiteral("lyricsText"));
    // The text view would otherwise paint its own background over the box's faint dark tint.
    lyrics->viewport()->setAutoFillBackground(false);
    textColumn->addWidget(lyrics);
    column->addWidget(box);
    return section;
}

// The two link buttons appear only when the card has their address, while "Refresh" is present on
// every result card, pushed to the right by the stretch.
QWidget* SpotifyTrackInfoSheet::makeActionRow(const TrackInfoCard& card)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    if (card.catalogPage) {
        m_catalogPage = linkButton(QStringLiteral("arrow.up.right.square"), QStringLiteral("Open Catalog Page"), true, row);
        // The address is captured by value because the card is a local of makeResultCard and is
        // gone by the time of a click.
        connect(m_catalogPage, &QPushButton::clicked, this, [url = *card.catalogPage] { openExternalAddress(url); });
        layout->addWidget(m_catalogPage);
    }
    if (card.previewAudio) {
        m_previewAudio = linkButton(QStringLiteral("play.circle"), QStringLiteral("Open Preview Audio"), false, row);
        connect(m_previewAudio, &QPushButton::clicked, this, [url = *card.previewAudio] { openExternalAddress(url); });
        layout->addWidget(m_previewAudio);
    }
    layout->addStretch(1);
    m_refresh = new QPushButton(QStringLiteral("Refresh"), row);
    m_refresh->setAutoDefault(false);
    connect(m_refresh, &QPushButton::clicked, this, [this] { load(Cancellation::make()); });
    layout->addWidget(m_refresh);
    return row;
}

// The message is selectable so that it can be copied, and wraps so that a long one does not widen
// the content.
QWidget* SpotifyTrackInfoSheet::makeErrorNote(const QString& message)
{
    QVBoxLayout* column = nullptr;
    RoundedPanel* note = panel(namedColor(NamedColor::red, 0.08), 8, 12, 0, nullptr, &column);
    QLabel* text = selectable(TypeScale::label(message, TypeScale::caption, namedColor(NamedColor::red), note));
    text->setWordWrap(true);
    text->setObjectName(QStringLiteral("errorNote"));
    column->addWidget(text);
    return note;
}

// Returns a bare layout, which cannot own widgets itself; the badges therefore get the given
// parent, which should be the widget the layout ends up in.
QHBoxLayout* SpotifyTrackInfoSheet::makeBadgeRow(const QStringList& texts, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const QString& text : texts) {
        row->addWidget(makeBadge(text, parent));
    }
    row->addStretch(1);
    return row;
}

QLabel* SpotifyTrackInfoSheet::makeBadge(const QString& text, QWidget* parent)
{
    QLabel* badge = TypeScale::label(text, TypeScale::caption2.weighted(QFont::DemiBold), namedColor(NamedColor::secondaryLabel), parent);
    // The style rule below selects by this name, which limits the background and padding to the
    // badge; the two must stay the same.
    badge->setObjectName(QStringLiteral("badge"));
    badge->setStyleSheet(QStringLiteral("QLabel#badge { background: %1; border-radius: 7px; padding: 5px 8px; color: %2; }")
                             .arg(styleSheetColor(QColor(0, 0, 0, int(255 * 0.08))), styleSheetColor(namedColor(NamedColor::secondaryLabel))));
    return badge;
}

// At most one fetch is tracked: an earlier one is cancelled even when the new card has no artwork
// address.
void SpotifyTrackInfoSheet::startArtwork(const std::optional<QUrl>& url)
{
    if (m_artworkJob) {
        m_artworkJob->cancel();
        m_artworkJob.reset();
    }
    if (!url) {
        return;
    }
    m_artworkJob = Cancellation::make();
    // The fetch is tied to this card's square, not to the member, so a late image cannot land in
    // the square of a later card. A null image leaves the square as it was created.
    const QPointer<CatalogArtworkSquare> square(m_artwork);
    m_artworkFetch(*url, [square](const QImage& image) {
        if (square && !image.isNull()) {
            square->setImage(image);
        }
    }, m_artworkJob);
}

} // namespace kestovane
