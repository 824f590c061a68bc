/*
 * Builds a dialog with a sidebar of checks beside the songs of the chosen one, and runs the
 * repairs through the functions handed in. The constructor makes the fixed widgets first and calls
 * reload last, since render touches them all. reload asks for a fresh run and render copies the
 * members into the widgets, so a change of state sets members and then calls one of the two.
 * Filling the list model leads to showRows, which puts a row widget on each fetched row. A repair
 * ends by setting the status and reloading, a rescan from its callback.
 */
#include "library/views/LibraryToolsSheet.h"

#include "library/views/LibraryToolSongListModel.h"
#include "library/views/LibraryToolSongRow.h"
#include "platform/views/KestovaneContentUnavailableView.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/ShownAsWritten.h"
#include "platform/views/SymbolIcons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestovane {

namespace {

constexpr int kSidebarWidth = 210;

// HexArgb keeps the alpha in the style sheet: black with alpha 128 gives "color: #80000000;". The
// plain name() would drop it and draw the text opaque.
QString colorStyle(const QColor& color)
{
    return QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
}

QLabel* captionLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->setStyleSheet(colorStyle(namedColor(NamedColor::secondaryLabel)));
    return label;
}

// A range of 0 to 0 turns the bar into a busy indicator with no known end. It starts hidden and is
// shown once render finds a load or a repair running.
QProgressBar* smallSpinner(QWidget* parent)
{
    auto* spinner = new QProgressBar(parent);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(48, 6);
    spinner->hide();
    return spinner;
}

// Just a count of exactly 1 takes the singular: 1 gives "Removed 1 entry." and 0 gives "Removed 0
// entries."
QString plural(qint64 count, const QString& verb, const QString& one, const QString& many)
{
    return QStringLiteral("%1 %2 %3.").arg(verb).arg(count).arg(count == 1 ? one : many);
}

QSet<QUuid> songIDSet(const QList<Song>& songs)
{
    QSet<QUuid> ids;
    for (const Song& song : songs) {
        ids.insert(song.id);
    }
    return ids;
}

// One check in the sidebar: its symbol, title and count, on the accent at 12 % when chosen.
class KindButton final : public QAbstractButton {
public:
    KindButton(LibraryToolKind kind, QWidget* parent)
        : QAbstractButton(parent)
        , m_kind(kind)
    {
        setCheckable(true);
        // Auto-exclusive works among the children of one parent, so the buttons must share the
        // sidebar widget for a click on one to uncheck the others.
        setAutoExclusive(true);
        setCursor(Qt::PointingHandCursor);
        setText(title(kind));
    }

    void setCount(qint64 count)
    {
        m_count = count;
        update();
    }
    qint64 count() const { return m_count; }

    // The 14 is the 7 pixels that paintEvent trims at the top and again at the bottom, which
    // leaves one line of text between them.
    QSize sizeHint() const override { return {kSidebarWidth - 24, fontMetrics().height() + 14}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(shape, namedColor(NamedColor::accent, 0.12));
        }
        const QRect inner = rect().adjusted(8, 7, -8, -7);
        const QColor primary = namedColor(NamedColor::primaryLabel);
        SymbolIcons::paint(painter, QRectF(inner.left(), inner.center().y() - 7, 18, 14), symbolName(m_kind), primary);
        // The count is measured in the small font it is drawn with later. The painter keeps the
        // normal font until the title is drawn, so that fontMetrics() fits the title.
        QFont small = font();
        small.setPixelSize(11);
        const QString countText = QString::number(m_count);
        const int countWidth = QFontMetrics(small).horizontalAdvance(countText);
        painter.setPen(primary);
        // The title gets what the symbol and the count leave over. At the width of 186 from
        // sizeHint, inner is 170 wide, and a count 12 wide leaves 170 - 26 - 12 - 8 = 124 pixels.
        // A longer title is elided and so stops short of the count.
        const QRect titleRect(inner.left() + 26, inner.top(), inner.width() - 26 - countWidth - 8, inner.height());
        painter.drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text(), Qt::ElideRight, titleRect.width()));
        painter.setFont(small);
        painter.setPen(namedColor(NamedColor::secondaryLabel));
        painter.drawText(inner, Qt::AlignVCenter | Qt::AlignRight, countText);
    }

private:
    LibraryToolKind m_kind;
    qint64 m_count = 0;
};

// One repair button: kind decides when render shows it, and a null tooltip leaves the button
// without one.
struct ActionSpec {
    LibraryToolKind kind;
    const char* title;
    const char* symbol;
    const char* tooltip;
};

// The order matters: buildDetail makes one button per entry and connects the clicks by position, 0
// to 4. An entry put in the middle would shift the later buttons onto the wrong repairs unless
// those connects move too. A kind may have more than one entry, as missingMetadata does.
const ActionSpec kActions[] = {
    {LibraryToolKind::missingFiles, "Remove Missing Entries", "trash",
        "Remove these stale entries from Kestovane. This does not delete audio files."},
    {LibraryToolKind::missingMetadata, "Infer From Filenames", "text.magnifyingglass", nullptr},
    {LibraryToolKind::missingMetadata, "Rescan Tags", "arrow.triangle.2.circlepath", nullptr},
    {LibraryToolKind::missingAlbumArt, "Rescan Artwork", "photo", nullptr},
    {LibraryToolKind::suspiciousDurations, "Rescan Durations", "clock.arrow.circlepath", nullptr},
};

} // namespace

// loadTrackCount and loadResults are called through reload before the constructor returns, so both
// must be set and ready for use by then.
LibraryToolsSheet::LibraryToolsSheet(Functions functions, QWidget* parent)
    : QDialog(parent)
    , m_functions(std::move(functions))
{
    setWindowTitle(QStringLiteral("Library Tools"));
    setMinimumSize(720, 520);
    resize(820, 620);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildHeader(column);
    column->addWidget(makeDivider(this));
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(buildSidebar());
    body->addWidget(makeDivider(this, Qt::Vertical));
    body->addWidget(buildDetail(), 1);
    column->addLayout(body, 1);
    column->addWidget(makeDivider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(14, 14, 14, 14);
    footer->setSpacing(12);
    footer->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    column->addLayout(footer);

    reload();
}

LibraryToolsSheet::~LibraryToolsSheet() = default;

void LibraryToolsSheet::buildHeader(QVBoxLayout* column)
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(12);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("wrench.and.screwdriver"), QSize(24, 24), namedColor(NamedColor::accent),
        devicePixelRatioF()));
    header->addWidget(symbol);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* headline = new QLabel(QStringLiteral("Library Tools"), this);
    QFont headlineFont = headline->font();
    headlineFont.setPixelSize(13);
    headlineFont.setBold(true);
    headline->setFont(headlineFont);
    titles->addWidget(headline);
    m_summary = captionLabel(this);
    titles->addWidget(m_summary);
    header->addLayout(titles);
    header->addStretch(1);
    m_loadingIndicator = smallSpinner(this);
    header->addWidget(m_loadingIndicator);
    auto* refresh = new QToolButton(this);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setAutoRaise(true);
    refresh->setIcon(SymbolIcons::icon(QStringLiteral("arrow.clockwise"), namedColor(NamedColor::primaryLabel)));
    refresh->setToolTip(QStringLiteral("Refresh report"));
    connect(refresh, &QToolButton::clicked, this, &LibraryToolsSheet::reload);
    header->addWidget(refresh);
    column->addLayout(header);
}

QWidget* LibraryToolsSheet::buildSidebar()
{
    auto* sidebar = new QWidget(this);
    sidebar->setFixedWidth(kSidebarWidth);
    sidebar->setAutoFillBackground(true);
    QPalette palette = sidebar->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::controlBackground, 0.55));
    sidebar->setPalette(palette);
    auto* buttons = new QVBoxLayout(sidebar);
    buttons->setContentsMargins(12, 12, 12, 12);
    buttons->setSpacing(6);
    // m_kindButtons must keep the order of allLibraryToolKinds(), because kindButton and render
    // match a button to its kind by position.
    for (LibraryToolKind kind : allLibraryToolKinds()) {
        auto* button = new KindButton(kind, sidebar);
        connect(button, &QAbstractButton::clicked, this, [this, kind] { setSelectedKind(kind); });
        buttons->addWidget(button);
        m_kindButtons.append(button);
    }
    buttons->addStretch(1);
    return sidebar;
}

QWidget* LibraryToolsSheet::buildDetail()
{
    auto* detail = new QWidget(this);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* heading = new QVBoxLayout;
    heading->setContentsMargins(14, 14, 14, 14);
    heading->setSpacing(4);
    m_detailTitle = new QLabel(detail);
    QFont titleFont = m_detailTitle->font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::DemiBold);
    m_detailTitle->setFont(titleFont);
    heading->addWidget(m_detailTitle);
    m_detailDescription = captionLabel(detail);
    heading->addWidget(m_detailDescription);
    column->addLayout(heading);
    column->addWidget(makeDivider(detail));

    // Page 0 is the empty notice and page 1 the songs with their action bar; render and
    // showsNothingFound rely on these positions. With the bar on page 1, a check that lists
    // nothing offers no repair.
    m_detailStack = new QStackedWidget(detail);
    m_detailStack->addWidget(new KestovaneContentUnavailableView(QStringLiteral("Nothing Found"), QStringLiteral("checkmark.circle"),
        QStringLiteral("This check is clean right now."), m_detailStack));

    auto* listed = new QWidget(m_detailStack);
    auto* listedColumn = new QVBoxLayout(listed);
    listedColumn->setContentsMargins(0, 0, 0, 0);
    listedColumn->setSpacing(0);
    auto* bar = new QWidget(listed);
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, namedColor(NamedColor::controlBackground, 0.35));
    bar->setPalette(barPalette);
    auto* actions = new QHBoxLayout(bar);
    actions->setContentsMargins(14, 10, 14, 10);
    actions->setSpacing(8);
    for (const ActionSpec& spec : kActions) {
        const bool destructive = spec.kind == LibraryToolKind::missingFiles;
        const QColor tint = destructive ? namedColor(NamedColor::red) : namedColor(NamedColor::primaryLabel);
        auto* button = new QPushButton(SymbolIcons::icon(QString::fromLatin1(spec.symbol), tint, QSize(12, 12)),
            shownAsWritten(QString::fromLatin1(spec.title)), bar);
        button->setProperty("kind", int(spec.kind));
        if (spec.tooltip) {
            button->setToolTip(QString::fromLatin1(spec.tooltip));
        }
        if (destructive) {
            button->setStyleSheet(colorStyle(tint));
        }
        // A push button in a dialog is auto-default unless told otherwise, and moving the focus to
        // it would make it the default button in place of Done.
        button->setAutoDefault(false);
        actions->addWidget(button);
        m_actionButtons.append(button);
    }
    // The list is read at the moment of the click, so a repair covers all songs of the selected
    // kind, including those whose rows the view has not fetched yet.
    connect(m_actionButtons.at(0), &QPushButton::clicked, this, [this] { removeEntries(listedSongs()); });
    connect(m_actionButtons.at(1), &QPushButton::clicked, this, [this] { inferMetadata(listedSongs()); });
    connect(m_actionButtons.at(2), &QPushButton::clicked, this, [this] { startRescan(QStringLiteral("metadata"), listedSongs()); });
    connect(m_actionButtons.at(3), &QPushButton::clicked, this, [this] { startRescan(QStringLiteral("artwork"), listedSongs()); });
    connect(m_actionButtons.at(4), &QPushButton::clicked, this, [this] { startRescan(QStringLiteral("durations"), listedSongs()); });

    m_duplicatesNote = new QWidget(bar);
    auto* note = new QHBoxLayout(m_duplicatesNote);
    note->setContentsMargins(0, 0, 0, 0);
    note->setSpacing(6);
    auto* infoSymbol = new QLabel(m_duplicatesNote);
    infoSymbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("info.circle"), QSize(12, 12), namedColor(NamedColor::secondaryLabel),
        devicePixelRatioF()));
    note->addWidget(infoSymbol);
    QLabel* noteText = captionLabel(m_duplicatesNote);
    noteText->setText(QStringLiteral("Review duplicates in the file manager, then rescan the library after moving or deleting files."));
    noteText->setWordWrap(true);
    note->addWidget(noteText, 1);
    actions->addWidget(m_duplicatesNote, 1);

    m_repairIndicator = smallSpinner(bar);
    actions->addWidget(m_repairIndicator);
    actions->addStretch(1);
    m_status = captionLabel(bar);
    m_status->setObjectName(QStringLiteral("status"));
    actions->addWidget(m_status);
    listedColumn->addWidget(bar);
    listedColumn->addWidget(makeDivider(listed));

    m_model = new LibraryToolSongListModel(this);
    m_list = new QListView(listed);
    m_list->setModel(m_model);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets the view measure one row and use that size for the rest, so the model has to give its
    // rows one height.
    m_list->setUniformItemSizes(true);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; } QListView::item { border-bottom: 1px solid %1; }")
                              .arg(namedColor(NamedColor::tertiaryLabel, 0.4).name(QColor::HexArgb)));
    // Both connections must be in place before the first setSongs, which render calls from within
    // the constructor. An empty list gives showRows(0, -1), whose loop does not run.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { showRows(0, m_model->rowCount() - 1); });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) { showRows(first, last); });
    listedColumn->addWidget(m_list, 1);
    m_detailStack->addWidget(listed);
    column->addWidget(m_detailStack, 1);
    return detail;
}

// Rows are made only for the pages the list has fetched, as it scrolls towards them.
void LibraryToolsSheet::showRows(int first, int last)
{
    for (int row = first; row <= last; ++row) {
        const Song song = m_model->songAt(row);
        LibraryToolSongRow::Actions actions{
            .onSelect = [this, song] { m_functions.onSelectSong(song); },
            .onEdit = [this, song] { m_functions.onEditSong(song); },
            .onReveal = [this, song] { m_functions.onRevealSong(song); },
            .onRemove = {},
        };
        if (m_selectedKind == LibraryToolKind::missingFiles) {
            actions.onRemove = [this, song] { removeEntries({song}); };
        }
        // The view takes ownership of the row widget and deletes it when its row goes, so no
        // pointer to it is kept here.
        m_list->setIndexWidget(m_model->index(row), new LibraryToolSongRow(song, m_selectedKind, std::move(actions)));
    }
}

QString LibraryToolsSheet::summaryText(qint64 trackCount, qint64 totalIssueCount)
{
    if (trackCount == 0) {
        return QStringLiteral("No tracks loaded in the music library.");
    }
    if (totalIssueCount == 0) {
        return QStringLiteral("0 issues across %1 tracks.").arg(trackCount);
    }
    return QStringLiteral("%1 possible issues across %2 tracks.").arg(totalIssueCount).arg(trackCount);
}

// No new run is needed, since m_results holds the lists of the other checks too and render just
// picks another one. The last status stays.
void LibraryToolsSheet::setSelectedKind(LibraryToolKind kind)
{
    m_selectedKind = kind;
    render();
}

std::optional<LibraryToolResult> LibraryToolsSheet::selectedResult() const
{
    for (const LibraryToolResult& result : m_results) {
        if (result.kind == m_selectedKind) {
            return result;
        }
    }
    return std::nullopt;
}

// Counts listings, not songs: checks that list 3 and 2 songs give 5 even if one song is in both.
qint64 LibraryToolsSheet::totalIssueCount() const
{
    qint64 total = 0;
    for (const LibraryToolResult& result : m_results) {
        total += result.songs.size();
    }
    return total;
}

qint64 LibraryToolsSheet::countOf(LibraryToolKind kind) const
{
    for (const LibraryToolResult& result : m_results) {
        if (result.kind == kind) {
            return result.songs.size();
        }
    }
    return 0;
}

QList<Song> LibraryToolsSheet::listedSongs() const
{
    const std::optional<LibraryToolResult> result = selectedResult();
    return result ? result->songs : QList<Song>{};
}

// indexOf gives -1 for a kind that is not in the list, and QList::value then returns null instead
// of reading out of range.
QAbstractButton* LibraryToolsSheet::kindButton(LibraryToolKind kind) const
{
    return m_kindButtons.value(allLibraryToolKinds().indexOf(kind));
}

QPushButton* LibraryToolsSheet::actionButton(const QString& title) const
{
    for (QPushButton* button : m_actionButtons) {
        // isHidden() tells what render asked for. isVisible() would also be false while the sheet
        // is not on screen or page 0 is in front, and the lookup would then find nothing.
        if (button->text() == title && !button->isHidden()) {
            return button;
        }
    }
    return nullptr;
}

// Also true before the first run answers, since having no result gives an empty list.
bool LibraryToolsSheet::showsNothingFound() const
{
    return m_detailStack->currentIndex() == 0;
}

void LibraryToolsSheet::reload()
{
    m_trackCount = m_functions.loadTrackCount();
    // Numbers the run. If run 2 starts before run 1 has answered, the answer to run 1 finds
    // m_loadSequence at 2 and is dropped, and m_isLoading stays true until run 2 answers.
    const quint64 sequence = ++m_loadSequence;
    m_isLoading = true;
    // Comes before the call, with the previous results still listed: if loadResults answers at
    // once, the render in its answer must be the last one.
    render();
    // The answer may come after the sheet is deleted. The guarded pointer is null then, and it
    // must be tested before m_loadSequence is read through it.
    QPointer<LibraryToolsSheet> self(this);
    m_functions.loadResults([self, sequence](QList<LibraryToolResult> results) {
        if (!self || sequence != self->m_loadSequence) {
            return; // a newer run is on its way
        }
        self->m_results = std::move(results);
        self->m_isLoading = false;
        self->render();
    });
}

void LibraryToolsSheet::render()
{
    m_summary->setText(summaryText(m_trackCount, totalIssueCount()));
    m_loadingIndicator->setVisible(m_isLoading);
    const QList<LibraryToolKind> kinds = allLibraryToolKinds();
    for (int i = 0; i < kinds.size(); ++i) {
        auto* button = static_cast<KindButton*>(m_kindButtons.at(i));
        button->setCount(countOf(kinds.at(i)));
        // In an auto-exclusive group Qt ignores setChecked(false) on the checked button and
        // unchecks it once another is checked, so the outcome does not depend on the order of this
        // loop.
        button->setChecked(kinds.at(i) == m_selectedKind);
    }
    m_detailTitle->setText(title(m_selectedKind));
    m_detailDescription->setText(summary(m_selectedKind));
    for (QPushButton* button : m_actionButtons) {
        button->setVisible(button->property("kind").toInt() == int(m_selectedKind));
    }
    m_duplicatesNote->setVisible(m_selectedKind == LibraryToolKind::duplicates);
    m_repairIndicator->setVisible(m_isRepairing);
    m_status->setText(m_actionStatus.value_or(QString()));
    // Follows the new text and so must come after setText. The layout then cannot squeeze the
    // label and cut the status off.
    m_status->setMinimumWidth(m_status->sizeHint().width());
    m_status->setVisible(m_actionStatus.has_value());

    const QList<Song> songs = listedSongs();
    m_detailStack->setCurrentIndex(songs.isEmpty() ? 0 : 1);
    // When this resets the model, showRows runs inside the call and reads m_selectedKind, so the
    // kind must be set before render is called.
    m_model->setSongs(songs);
}

void LibraryToolsSheet::removeEntries(const QList<Song>& songs)
{
    // The number really removed: an entry already gone is not announced as removed.
    const qint64 removed = m_functions.onRemoveSongsFromLibrary(songIDSet(songs));
    m_actionStatus = plural(removed, QStringLiteral("Removed"), QStringLiteral("entry"), QStringLiteral("entries"));
    reload();
}

void LibraryToolsSheet::inferMetadata(const QList<Song>& songs)
{
    // The status uses the number the function returns, not the length of the list: 8 songs listed
    // and 3 changed give "Updated 3 tracks."
    const qint64 updated = m_functions.onInferMetadataFromFilenames(songIDSet(songs));
    m_actionStatus = plural(updated, QStringLiteral("Updated"), QStringLiteral("track"), QStringLiteral("tracks"));
    reload();
}

void LibraryToolsSheet::startRescan(const QString& label, const QList<Song>& songs)
{
    // The flag and the status are set before the call, so that an answer given at once ends with
    // the values of finishRescan and is not overwritten.
    m_isRepairing = true;
    m_actionStatus = QStringLiteral("Rescanning %1...").arg(label);
    render();
    QPointer<LibraryToolsSheet> self(this);
    // The sheet may close before the files are read; the library is refreshed all the same.
    m_functions.onRefreshMetadata(songIDSet(songs), [self](qint64 count) {
        if (self) {
            self->finishRescan(count);
        }
    });
}

void LibraryToolsSheet::finishRescan(qint64 count)
{
    // The spinner goes with the first render inside reload, while the list still shows the older
    // run; the new results follow when loadResults answers.
    m_isRepairing = false;
    m_actionStatus = plural(count, QStringLiteral("Rescanned"), QStringLiteral("track"), QStringLiteral("tracks"));
    reload();
}

} // namespace kestovane
