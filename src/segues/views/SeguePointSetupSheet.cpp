/*
 * Lets the operator go through songs or imaging items, place a playhead on the tail of each
 * waveform and store it as the item's segue point. Each source keeps its own filter, sorted list,
 * id-to-row index and selected id, and m_source picks which set the shared methods use. A new
 * selection starts an analysis through loadTailAnalysis, and applyTailAnalysis takes the answer if
 * its token is still the newest. Every path ends in refresh, which sets the display from these
 * fields. A list rebuild must be followed by recountSavedPoints, because the counts run over the
 * filtered lists.
 */
#include "segues/views/SeguePointSetupSheet.h"

#include "analysis/AudioAnalysisRequests.h"
#include "audio/AudioPreviewer.h"
#include "imaging/DurationTextParsing.h"
#include "imaging/ImagingManager.h"
#include "library/MusicLibraryManager.h"
#include "platform/foundation/TextCollation.h"
#include "platform/views/Divider.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/KeyInterceptors.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "segues/views/SegueTailPanel.h"
#include "segues/views/TimelineScrollZoomReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestovane {

namespace {
constexpr int kWaveformPoints = 1200;
constexpr int kMinimumWidth = 900;
constexpr int kMinimumHeight = 700;
constexpr int kPadding = 18;
constexpr TextStyle kSheetTitle{20, QFont::DemiBold};

// Plain text in the secondary colour.
QLabel* captionLabel(const TextStyle& style = TypeScale::caption)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(TypeScale::font(style, label->font()));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Sorted by title, localized and ignoring case; equal titles keep their order.
template <typename Item>
void sortByTitle(QList<Item>& items)
{
    const QCollator& collator = caseInsensitiveCollator();
    std::stable_sort(items.begin(), items.end(),
        [&](const Item& a, const Item& b) { return collator.compare(a.title, b.title) < 0; });
}

// Maps each id to its row in the list as it stands. The rows are valid only for that order, so the
// index has to be built again after each sort or filter. If an id occurs twice, the later row
// wins.
template <typename Item>
QHash<QUuid, int> indexByID(const QList<Item>& items)
{
    QHash<QUuid, int> index;
    index.reserve(items.size());
    for (int i = 0; i < items.size(); ++i) {
        index.insert(items[i].id, i);
    }
    return index;
}
} // namespace

// These texts are also the rows of the source picker, whose handler takes row 0 for music and the
// other for imaging.
QString SeguePointSetupSheet::rawValue(Source source)
{
    return source == Source::music ? QStringLiteral("Music") : QStringLiteral("Imaging");
}

// Tries each source's own text, so the two directions cannot drift apart. The match is exact:
// "Imaging" gives imaging, "imaging" gives no value.
std::optional<SeguePointSetupSheet::Source> SeguePointSetupSheet::sourceFromRawValue(const QString& text)
{
    for (Source source : {Source::music, Source::imaging}) {
        if (text == rawValue(source)) {
            return source;
        }
    }
    return std::nullopt;
}

SeguePointSetupSheet::SeguePointSetupSheet(
    MusicLibraryManager& library, ImagingManager& imaging, AudioPreviewer& previewer, QWidget* parent)
    : QDialog(parent)
    , m_library(library)
    , m_imaging(imaging)
    , m_previewer(previewer)
{
    setWindowTitle(QStringLiteral("Custom Segue Points"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader(layout);
    layout->addWidget(makeDivider(this));
    buildControls(layout);
    buildTailEditor(layout);
    layout->addStretch();

    // Space does the same as the Play button, which is why the action buttons further down take no
    // keyboard focus.
    m_space = new SpaceKeyInterceptor(this);
    m_space->onSpace = [this] { togglePreview(); };
    m_space->setWindow(this);
    // Return is the main key and Enter the one on the number pad, so both need a shortcut. The
    // shortcut asks the Save button whether saving is possible, so that key and button agree.
    for (QKeyCombination keys : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}) {
        connect(new QShortcut(QKeySequence(keys), this), &QShortcut::activated, this, [this] {
            if (m_saveButton->isEnabled()) {
                savePoint(tailWindow().playheadTrackSeconds());
            }
        });
    }

    // The lists come first, then the counts taken over them. Nothing is selected yet; that waits
    // for showEvent, so making the sheet starts no analysis.
    rebuildMusicList();
    rebuildImagingList();
    recountSavedPoints();
    // The order matters: the rebuild renews the songs and bucket names, the count runs over the
    // new songs, the picker shows the new names, and refresh draws the result. The selected id is
    // left alone and is looked up again in the new list.
    auto musicChanged = [this] {
        rebuildMusicList();
        recountSavedPoints();
        refreshFilterPicker();
        refresh();
    };
    connect(&m_library, &MusicLibraryManager::songsChanged, this, musicChanged);
    connect(&m_library, &MusicLibraryManager::customBucketsChanged, this, musicChanged);
    auto imagingChanged = [this] {
        rebuildImagingList();
        recountSavedPoints();
        refreshFilterPicker();
        refresh();
    };
    connect(&m_imaging, &ImagingManager::itemsChanged, this, imagingChanged);
    connect(&m_imaging, &ImagingManager::customCategoriesChanged, this, imagingChanged);
    // A metadata change can add or remove a saved point but does not alter the lists, so counting
    // again is enough here.
    auto cacheChanged = [this] {
        recountSavedPoints();
        refresh();
    };
    connect(&m_library, &MusicLibraryManager::metadataCacheChanged, this, cacheChanged);
    connect(&m_imaging, &ImagingManager::metadataCacheChanged, this, cacheChanged);
    // Each step of the playback time redraws the sheet, which is what moves the marker during a
    // preview. Work placed in refresh therefore runs at that rate.
    connect(&m_previewer, &AudioPreviewer::currentPlaybackTimeChanged, this, &SeguePointSetupSheet::refresh);
    connect(&m_previewer, &AudioPreviewer::currentlyPlayingURLChanged, this, &SeguePointSetupSheet::refresh);
    refreshFilterPicker();
    refresh();
}

SeguePointSetupSheet::~SeguePointSetupSheet() = default;

void SeguePointSetupSheet::buildHeader(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(14);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    QLabel* title = TypeScale::label(QStringLiteral("Custom Segue Points"), kSheetTitle, this);
    left->addWidget(title);
    QLabel* subtitle = captionLabel();
    subtitle->setText(QStringLiteral("Use the waveform tail to mark where the next track should begin."));
    left->addWidget(subtitle);
    row->addLayout(left);
    row->addStretch();
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    m_statusLabel = captionLabel(TypeScale::caption.weighted(QFont::DemiBold));
    m_statusLabel->setAlignment(Qt::AlignRight);
    m_countLabel = captionLabel(TypeScale::caption.digits());
    m_countLabel->setAlignment(Qt::AlignRight);
    right->addWidget(m_statusLabel);
    right->addWidget(m_countLabel);
    row->addLayout(right);
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done, 0, Qt::AlignTop);
    layout->addLayout(row);
}

void SeguePointSetupSheet::buildControls(QVBoxLayout* layout)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(kPadding, 12, kPadding, 12);
    column->setSpacing(10);
    auto* first = new QHBoxLayout;
    first->setSpacing(12);
    m_sourcePicker = new QComboBox;
    m_sourcePicker->setFixedWidth(220);
    // The rows are added before the signal is connected: the first row added to an empty combo box
    // becomes current and emits currentIndexChanged, which would call setSource while the sheet is
    // only half built.
    m_sourcePicker->addItems({rawValue(Source::music), rawValue(Source::imaging)});
    connect(m_sourcePicker, &QComboBox::currentIndexChanged, this,
        [this](int index) { setSource(index == 0 ? Source::music : Source::imaging); });
    m_autoAdvanceBox = new QCheckBox(QStringLiteral("Auto-advance"));
    m_autoAdvanceBox->setChecked(true);
    connect(m_autoAdvanceBox, &QCheckBox::toggled, this, &SeguePointSetupSheet::setAutoAdvanceAfterSave);
    m_pointLabel = captionLabel(TypeScale::caption.digits());
    first->addWidget(new QLabel(QStringLiteral("Source")));
    first->addWidget(m_sourcePicker);
    first->addWidget(m_autoAdvanceBox);
    first->addStretch();
    first->addWidget(m_pointLabel);
    column->addLayout(first);

    auto* second = new QHBoxLayout;
    second->setSpacing(12);
    m_filterPicker = new QComboBox;
    m_filterPicker->setFixedWidth(240);
    // The activated signal comes only from a choice by the user, so the rows refreshFilterPicker
    // sets do not come back as a new filter. Row 0 is the "All" row and stands for no filter.
    connect(m_filterPicker, &QComboBox::activated, this, [this](int index) {
        const std::optional<QString> name
            = index <= 0 ? std::nullopt : std::optional<QString>(m_filterPicker->itemText(index));
        m_source == Source::music ? setMusicBucket(name) : setImagingCategory(name);
    });
    m_jumpTo = new QToolButton;
    m_jumpTo->setText(QStringLiteral("Jump To"));
    m_jumpTo->setPopupMode(QToolButton::InstantPopup);
    m_jumpTo->setMinimumWidth(m_jumpTo->fontMetrics().horizontalAdvance(m_jumpTo->text()) + 28);
    // The menu starts empty; refreshFilterPicker fills it with the same choices as the filter
    // picker.
    m_jumpTo->setMenu(new QMenu(m_jumpTo));
    second->addWidget(m_filterPicker);
    second->addWidget(m_jumpTo);
    second->addStretch();
    column->addLayout(second);
    layout->addLayout(column);
}

void SeguePointSetupSheet::buildTailEditor(QVBoxLayout* layout)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    m_titleLabel = new ElidedLabel;
    m_titleLabel->setElideMode(Qt::ElideMiddle);
    m_titleLabel->setFont(TypeScale::font(TypeScale::title3.weighted(QFont::DemiBold), m_titleLabel->font()));
    m_subtitleLabel = captionLabel();
    auto* tailRow = new QHBoxLayout;
    tailRow->setSpacing(10);
    QLabel* tailView = captionLabel();
    tailView->setText(QStringLiteral("Tail view"));
    auto* tailSymbol = new QLabel;
    tailSymbol->setPixmap(SymbolIcons::pixmap(QStringLiteral("waveform"), QSize(12, 12),
        tailView->palette().color(QPalette::WindowText), tailView->devicePixelRatioF()));
    m_savedPointLabel = captionLabel(TypeScale::caption.digits());
    auto* tailLabel = new QHBoxLayout;
    tailLabel->setSpacing(4);
    tailLabel->addWidget(tailSymbol);
    tailLabel->addWidget(tailView);
    tailRow->addLayout(tailLabel);
    tailRow->addWidget(m_savedPointLabel);
    tailRow->addStretch();
    left->addWidget(m_titleLabel);
    left->addWidget(m_subtitleLabel);
    left->addLayout(tailRow);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(6);
    auto* zoomRow = new QHBoxLayout;
    zoomRow->setSpacing(6);
    // Makes one flat button and ties it to a member function of the sheet. The reset button passes
    // no symbol and gets its percentage as text afterwards.
    auto zoomButton = [&](const QString& symbol, const QString& fallback, const QString& help,
                          void (SeguePointSetupSheet::*action)()) {
        auto* button = new QToolButton;
        button->setAutoRaise(true);
        button->setToolTip(help);
        // Without a picture of the symbol the button shows a sign, never nothing.
        if (SymbolIcons::hasBundledSymbol(symbol)) {
            button->setIcon(SymbolIcons::icon(symbol, palette().color(QPalette::PlaceholderText)));
        } else {
            button->setText(fallback);
        }
        connect(button, &QToolButton::clicked, this, action);
        return button;
    };
    m_zoomReset = zoomButton({}, {}, QStringLiteral("Reset zoom"), &SeguePointSetupSheet::resetZoom);
    // One width for every zoom it can show ("35%" to "600%"), so the row never shifts as it zooms.
    m_zoomReset->setText(QStringLiteral("%1%").arg(std::llround(SegueTailWindow::kMaximumZoom * 100)));
    // The widest text was set just above so that the size hint can be measured from it; refresh
    // then puts in the real zoom. The width is at least 46 pixels.
    m_zoomReset->setFixedWidth(std::max(46, m_zoomReset->sizeHint().width()));
    zoomRow->addStretch();
    zoomRow->addWidget(zoomButton(QStringLiteral("minus.magnifyingglass"), QStringLiteral("−"), QStringLiteral("Zoom out"), &SeguePointSetupSheet::zoomOut));
    zoomRow->addWidget(m_zoomReset);
    zoomRow->addWidget(zoomButton(QStringLiteral("plus.magnifyingglass"), QStringLiteral("+"), QStringLiteral("Zoom in"), &SeguePointSetupSheet::zoomIn));
    m_playheadLabel = captionLabel(TypeScale::caption.weighted(QFont::DemiBold).digits());
    m_playheadLabel->setAlignment(Qt::AlignRight);
    m_startsLabel = captionLabel(TypeScale::caption2.digits());
    m_startsLabel->setAlignment(Qt::AlignRight);
    right->addLayout(zoomRow);
    right->addWidget(m_playheadLabel);
    right->addWidget(m_startsLabel);
    top->addLayout(right);
    column->addLayout(top);

    m_panel = new SegueTailPanel;
    // The panel only reports pointer positions along with its width. dragTo previews them and
    // endDragAt makes the last one the playhead.
    m_panel->onDrag = [this](double x, double width) { dragTo(x, width); };
    m_panel->onDragEnd = [this](double x, double width) { endDragAt(x, width); };
    new TimelineScrollZoomReader(m_panel, [this](double delta) { applyScrollZoom(delta); });
    column->addWidget(m_panel);

    auto* actions = new QHBoxLayout;
    auto button = [&](const QString& text, const QString& symbol) {
        auto* made = new QPushButton(SymbolIcons::icon(symbol, palette().color(QPalette::ButtonText)), text);
        made->setAutoDefault(false);
        // Space belongs to the preview, never to the focused button.
        made->setFocusPolicy(Qt::NoFocus);
        return made;
    };
    m_previousButton = button(QStringLiteral("Previous"), QStringLiteral("chevron.left"));
    m_nextButton = button(QStringLiteral("Next"), QStringLiteral("chevron.right"));
    m_playButton = button(QStringLiteral("Play"), QStringLiteral("play.fill"));
    m_saveButton = button(QStringLiteral("Save Point"), QStringLiteral("checkmark"));
    // As the dialog's default button it is also pressed by a plain Return. The other push buttons
    // have autoDefault switched off, so none of them takes over that role.
    m_saveButton->setDefault(true);
    connect(m_previousButton, &QPushButton::clicked, this, [this] { selectAdjacentItem(-1); });
    connect(m_nextButton, &QPushButton::clicked, this, [this] { selectAdjacentItem(1); });
    connect(m_playButton, &QPushButton::clicked, this, &SeguePointSetupSheet::togglePreview);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { savePoint(tailWindow().playheadTrackSeconds()); });
    actions->addWidget(m_previousButton);
    actions->addWidget(m_nextButton);
    actions->addStretch();
    actions->addWidget(m_playButton);
    actions->addWidget(m_saveButton);
    column->addLayout(actions);
    layout->addLayout(column);
}

// --- Lists -----------------------------------------------------------------------------------

void SeguePointSetupSheet::rebuildMusicList()
{
    QList<Song> songs;
    if (!m_musicBucket) {
        songs = m_library.songs();
    } else {
        // A song without a bucket never matches a filter, and letter case is ignored, so "Gold"
        // also finds songs marked "gold".
        for (const Song& song : m_library.songs()) {
            if (song.customBucket && song.customBucket->compare(*m_musicBucket, Qt::CaseInsensitive) == 0) {
                songs.append(song);
            }
        }
    }
    sortByTitle(songs);
    m_musicSongs = std::move(songs);
    m_musicIndex = indexByID(m_musicSongs);
    // The bucket names are collected whatever the filter is, because the picker has to offer all
    // of them while one is chosen.
    m_bucketNames.clear();
    for (const MusicCustomBucket& bucket : m_library.customBuckets()) {
        m_bucketNames.append(bucket.name);
    }
    const QCollator& collator = caseInsensitiveCollator();
    std::stable_sort(m_bucketNames.begin(), m_bucketNames.end(),
        [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

void SeguePointSetupSheet::rebuildImagingList()
{
    QList<ImagingItem> items = m_imagingCategory ? m_imaging.itemsInCustomCategory(*m_imagingCategory) : m_imaging.items();
    sortByTitle(items);
    m_imagingItems = std::move(items);
    m_imagingIndex = indexByID(m_imagingItems);
}

// Counts both sources, looking up each item of the filtered lists in its manager's cache by URL
// path. An item counts only if it has an entry and that entry has a point. The totals are stored
// so that refresh, which runs throughout playback, need not go over the lists.
void SeguePointSetupSheet::recountSavedPoints()
{
    const auto& songCache = m_library.metadataCache();
    m_musicSavedCount = static_cast<int>(std::count_if(m_musicSongs.cbegin(), m_musicSongs.cend(), [&](const Song& song) {
        const auto entry = songCache.constFind(song.url.path());
        return entry != songCache.constEnd() && entry->seguePointSeconds.has_value();
    }));
    const auto& imagingCache = m_imaging.metadataCache();
    m_imagingSavedCount = static_cast<int>(std::count_if(m_imagingItems.cbegin(), m_imagingItems.cend(), [&](const ImagingItem& item) {
        const auto entry = imagingCache.constFind(item.url.path());
        return entry != imagingCache.constEnd() && entry->seguePointSeconds.has_value();
    }));
}

int SeguePointSetupSheet::currentListCount() const
{
    return m_source == Source::music ? m_musicSongs.size() : m_imagingItems.size();
}

int SeguePointSetupSheet::savedPointCount() const
{
    return m_source == Source::music ? m_musicSavedCount : m_imagingSavedCount;
}

// The selection is held as an id and turned into a row here, so it stays on the same item when a
// rebuild moves that item. No value means that nothing is selected or that the filtered list no
// longer holds the id. Callers must not keep the row across a rebuild.
std::optional<int> SeguePointSetupSheet::selectedIndex() const
{
    const auto& id = m_source == Source::music ? m_musicID : m_imagingID;
    const auto& index = m_source == Source::music ? m_musicIndex : m_imagingIndex;
    if (!id) {
        return std::nullopt;
    }
    const auto found = index.constFind(*id);
    return found == index.constEnd() ? std::nullopt : std::optional<int>(*found);
}

QString SeguePointSetupSheet::selectedTitle() const
{
    const auto i = selectedIndex();
    if (!i) {
        return m_source == Source::music ? QStringLiteral("No song selected") : QStringLiteral("No imaging selected");
    }
    return m_source == Source::music ? m_musicSongs[*i].title : m_imagingItems[*i].title;
}

// A song always gives a value, even for an empty artist, and refresh hides the line in that case.
// An imaging item may have no category and then gives none.
std::optional<QString> SeguePointSetupSheet::selectedSubtitle() const
{
    const auto i = selectedIndex();
    if (!i) {
        return std::nullopt;
    }
    return m_source == Source::music ? std::optional<QString>(m_musicSongs[*i].artist) : m_imagingItems[*i].customCategory;
}

std::optional<QUrl> SeguePointSetupSheet::selectedURL() const
{
    const auto i = selectedIndex();
    if (!i) {
        return std::nullopt;
    }
    return m_source == Source::music ? m_musicSongs[*i].url : m_imagingItems[*i].url;
}

// Songs carry their length as a number, imaging items as text that has to be parsed. The callers
// put 0 in place of a missing length.
std::optional<double> SeguePointSetupSheet::selectedDurationSeconds() const
{
    const auto i = selectedIndex();
    if (!i) {
        return std::nullopt;
    }
    return m_source == Source::music ? m_musicSongs[*i].durationSeconds.toStd() : parseDurationText(m_imagingItems[*i].duration);
}

std::optional<double> SeguePointSetupSheet::savedSeguePointSeconds() const
{
    const auto i = selectedIndex();
    if (!i) {
        return std::nullopt;
    }
    if (m_source == Source::imaging) {
        return m_imaging.seguePointSeconds(m_imagingItems[*i]);
    }
    // For songs the point is read from the cache by URL path, the same key recountSavedPoints
    // uses, so that label and count agree.
    const auto entry = m_library.metadataCache().constFind(m_musicSongs[*i].url.path());
    return entry == m_library.metadataCache().constEnd() ? std::nullopt : entry->seguePointSeconds;
}

// --- Selection -------------------------------------------------------------------------------

void SeguePointSetupSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show picks an item and loads its tail. A later show, such as after hiding the
    // sheet, keeps the selection, playhead and zoom.
    if (!m_shownOnce) {
        m_shownOnce = true;
        ensureSelection();
        loadTailAnalysis();
    }
}

void SeguePointSetupSheet::setSource(Source source)
{
    if (source == m_source) {
        return;
    }
    // Set before the picker is moved: the picker's signal calls setSource again, and that inner
    // call has to find the source already equal and return. The other source's id and filter stay
    // as they are, so switching back finds its former item.
    m_source = source;
    m_sourcePicker->setCurrentIndex(source == Source::music ? 0 : 1);
    refreshFilterPicker();
    ensureSelection();
    loadTailAnalysis();
}

void SeguePointSetupSheet::setMusicBucket(const std::optional<QString>& name)
{
    if (name == m_musicBucket) {
        return;
    }
    m_musicBucket = name;
    rebuildMusicList();
    recountSavedPoints();
    refreshFilterPicker();
    // The filter can be changed while the other source is shown. Then only the list and its counts
    // are renewed, and the visible selection and tail stay.
    if (m_source == Source::music) {
        selectFirstItem();
    }
    refresh();
}

void SeguePointSetupSheet::setImagingCategory(const std::optional<QString>& name)
{
    if (name == m_imagingCategory) {
        return;
    }
    m_imagingCategory = name;
    rebuildImagingList();
    recountSavedPoints();
    refreshFilterPicker();
    if (m_source == Source::imaging) {
        selectFirstItem();
    }
    refresh();
}

// An id that is already selected returns at once, without a new analysis or a reset playhead. A
// new id for the source that is not shown is only remembered; setSource loads it when that source
// comes up.
void SeguePointSetupSheet::selectMusicID(const std::optional<QUuid>& id)
{
    if (id == m_musicID) {
        return;
    }
    m_musicID = id;
    if (m_source == Source::music) {
        loadTailAnalysis();
    }
    refresh();
}

void SeguePointSetupSheet::selectImagingID(const std::optional<QUuid>& id)
{
    if (id == m_imagingID) {
        return;
    }
    m_imagingID = id;
    if (m_source == Source::imaging) {
        loadTailAnalysis();
    }
    refresh();
}

// Keeps a selection that is still in the list and replaces one that is missing or filtered out.
void SeguePointSetupSheet::ensureSelection()
{
    if (!selectedIndex()) {
        selectFirstItem();
    }
}

// Loads the tail itself because selectAt does nothing when the first item is already the selected
// one. When the id does change, this is a second request, and its newer token makes the first
// answer be dropped. An empty list clears the id, and the load then clears the tail.
void SeguePointSetupSheet::selectFirstItem()
{
    if (currentListCount() == 0) {
        m_source == Source::music ? selectMusicID(std::nullopt) : selectImagingID(std::nullopt);
        loadTailAnalysis();
        return;
    }
    selectAt(0);
    loadTailAnalysis();
}

// The index must be a valid row of the current list, as it is not checked here. The callers see to
// that: one tests for an empty list, one for the last row, and one clamps.
void SeguePointSetupSheet::selectAt(int index)
{
    if (m_source == Source::music) {
        selectMusicID(m_musicSongs[index].id);
    } else {
        selectImagingID(m_imagingItems[index].id);
    }
}

// --- The tail --------------------------------------------------------------------------------

void SeguePointSetupSheet::loadTailAnalysis()
{
    const std::optional<QUrl> url = selectedURL();
    // The token rises even when nothing is selected, so an answer still on its way for the former
    // item is refused. With no file, the held analysis and the loading flag are cleared at once.
    const quint64 token = ++m_analysisToken;
    if (!url) {
        m_tailAnalysis.reset();
        m_tailAnalysisURL.clear();
        m_loadingAnalysis = false;
        refresh();
        return;
    }
    // The former analysis is kept while the new one loads, and refresh draws it dimmed, so the
    // panel does not go blank between two items.
    m_loadingAnalysis = true;
    refresh();
    // The answer may come after the sheet is gone; the guarded pointer is then null and the answer
    // is dropped.
    QPointer<SeguePointSetupSheet> sheet(this);
    const QUrl file = *url;
    kestovane::loadAudioAnalysis(file, kWaveformPoints, AnalysisPriority::utility,
        [sheet, token, file](std::optional<AudioAnalysis> analysis) {
            if (sheet) {
                sheet->applyTailAnalysis(token, file, std::move(analysis));
            }
        });
}

void SeguePointSetupSheet::applyTailAnalysis(quint64 token, const QUrl& url, std::optional<AudioAnalysis> analysis)
{
    // Only the newest request may answer. If tokens 4 and 5 are both under way and 4 arrives last,
    // it is ignored and cannot put the wrong waveform under the item now selected.
    if (token != m_analysisToken) {
        return;
    }
    m_tailAnalysis = std::move(analysis);
    // The URL records which file the held analysis belongs to. A failed analysis clears both, ends
    // the loading state and leaves the playhead where it was.
    m_tailAnalysisURL = m_tailAnalysis ? url : QUrl();
    m_loadingAnalysis = false;
    if (m_tailAnalysis) {
        const double duration = m_tailAnalysis->waveform.duration;
        const std::optional<double> saved = savedSeguePointSeconds();
        // The playhead is kept as a distance from the end. In a track of 200 s a point saved at
        // 188 s gives 12, and one at 205 s is held at 0. Without a saved point it starts 10 s
        // before the end, or at the very start of an item shorter than that.
        m_playheadSecondsFromEnd = saved ? std::max(duration - *saved, 0.0) : std::min(duration, 10.0);
    }
    refresh();
}

// False while a new item's analysis is loading, since the held one still belongs to the former
// file, and false with no selection.
bool SeguePointSetupSheet::heldAnalysisIsCurrent() const
{
    return m_tailAnalysis && selectedURL() == m_tailAnalysisURL;
}

// Puts the current state into a fresh value on each call, so no window has to be kept in step. The
// length is the greater of the listed and the analysed one: 180 listed and 181.2 analysed gives
// 181.2. An analysis of another file counts as 0, so its length cannot leak into this item.
SegueTailWindow SeguePointSetupSheet::tailWindow() const
{
    SegueTailWindow window;
    const double listed = selectedDurationSeconds().value_or(0);
    const double analysed = heldAnalysisIsCurrent() ? m_tailAnalysis->waveform.duration : 0;
    window.trackDurationSeconds = std::max({listed, analysed, 0.0});
    window.zoom = m_tailZoom;
    window.playheadSecondsFromEnd = m_playheadSecondsFromEnd;
    window.scrubSecondsFromEnd = m_scrubPreviewSecondsFromEnd;
    return window;
}

// Playing alone is not enough: the previewer may be playing some other file, and then the sheet
// shows its own playhead and "Play".
bool SeguePointSetupSheet::isPreviewingSelection() const
{
    return m_previewer.isPlaying() && m_previewer.currentlyPlayingURL() == selectedURL().value_or(QUrl());
}

// During a preview of the selected item this follows the playback time, otherwise the playhead
// that was set. The upper bound is never below the window's start, because std::clamp needs its
// bounds in order.
double SeguePointSetupSheet::livePlayheadTrackSeconds() const
{
    const SegueTailWindow window = tailWindow();
    if (!isPreviewingSelection()) {
        return window.playheadTrackSeconds();
    }
    return std::clamp(m_previewer.currentPlaybackTime(), window.windowStart(),
        std::max(window.windowStart(), window.trackDurationSeconds));
}

// Serves both the check box and outside callers. Setting the box to the state it already has emits
// nothing, so the call back from toggled ends there.
void SeguePointSetupSheet::setAutoAdvanceAfterSave(bool on)
{
    m_autoAdvanceAfterSave = on;
    m_autoAdvanceBox->setChecked(on);
}

void SeguePointSetupSheet::zoomIn()
{
    m_tailZoom = SegueTailWindow::zoomedIn(m_tailZoom);
    refresh();
}

void SeguePointSetupSheet::zoomOut()
{
    m_tailZoom = SegueTailWindow::zoomedOut(m_tailZoom);
    refresh();
}

void SeguePointSetupSheet::resetZoom()
{
    m_tailZoom = 1.0;
    refresh();
}

void SeguePointSetupSheet::applyScrollZoom(double delta)
{
    m_tailZoom = SegueTailWindow::scrollZoomed(m_tailZoom, delta);
    refresh();
}

// A drag changes only the preview value, not the playhead, so the old position holds until the
// drag ends. Drags are ignored while loading, as the waveform shown may still be the former
// item's.
void SeguePointSetupSheet::dragTo(double x, double width)
{
    if (m_loadingAnalysis) {
        return;
    }
    if (const auto value = tailWindow().secondsFromEndAt(x, width)) {
        m_scrubPreviewSecondsFromEnd = value;
        refresh();
    }
}

void SeguePointSetupSheet::endDragAt(double x, double width)
{
    const auto value = m_loadingAnalysis ? std::nullopt : tailWindow().secondsFromEndAt(x, width);
    // The preview value is cleared in every case, even if loading began during the drag, so it
    // cannot stay behind over the next item. Without a usable position the playhead stays.
    m_scrubPreviewSecondsFromEnd.reset();
    if (value) {
        m_playheadSecondsFromEnd = *value;
    }
    refresh();
}

void SeguePointSetupSheet::togglePreview()
{
    const auto i = selectedIndex();
    if (!i || m_loadingAnalysis) {
        return;
    }
    const SegueTailWindow window = tailWindow();
    const double end = window.trackDurationSeconds;
    // Keeps the start within the track: a playhead before 0 starts at 0, and one past the end
    // starts at the end.
    const double from = std::min(end, std::max(window.playheadTrackSeconds(), 0.0));
    m_previewer.togglePlayback(*selectedURL(), from, end);
    m_recentlySavedText = QStringLiteral("Previewing ") + selectedTitle();
    refresh();
}

// Needs a selection, because the index is used without a test; savePoint checks that first. The
// result says whether the manager took the point.
bool SeguePointSetupSheet::storeSeguePoint(double seconds)
{
    const auto i = *selectedIndex();
    return m_source == Source::music ? m_library.setSeguePoint(seconds, m_musicSongs[i])
                                     : m_imaging.setSeguePoint(seconds, m_imagingItems[i]);
}

void SeguePointSetupSheet::savePoint(double seconds)
{
    const auto i = selectedIndex();
    if (!i || m_loadingAnalysis) {
        return;
    }
    // Id and title are taken before storing, because a change signal sent during the store can
    // rebuild the lists and move the row. The id still finds the item afterwards.
    const QUuid id = m_source == Source::music ? m_musicSongs[*i].id : m_imagingItems[*i].id;
    const QString title = selectedTitle();
    // Holds the point within the track, so 200.5 s in a track of 200 s is stored as 200. The inner
    // max keeps the upper bound from falling below the lower one.
    const double stored = std::clamp(seconds, 0.0, std::max(tailWindow().trackDurationSeconds, 0.0));
    // On failure the sheet says so and stays on the item, so the playhead is not lost to an
    // advance.
    if (!storeSeguePoint(stored)) {
        m_recentlySavedText = QStringLiteral("Not saved: ") + title + QStringLiteral(" has no library entry.");
        refresh();
        return;
    }
    m_recentlySavedText = QStringLiteral("Saved ") + title + QStringLiteral(" at ") + formatSegueTime(stored);
    if (m_autoAdvanceAfterSave) {
        advanceAfterSave(id);
    }
    refresh();
}

void SeguePointSetupSheet::advanceAfterSave(const QUuid& savedID)
{
    const auto& index = m_source == Source::music ? m_musicIndex : m_imagingIndex;
    const auto found = index.constFind(savedID);
    // At the last item, or when the saved one is no longer in the list, nothing moves and the
    // "Saved" message stays. In a list of 5, row 4 gives 5 >= 5 and stops.
    if (found == index.constEnd() || *found + 1 >= currentListCount()) {
        return;
    }
    selectAt(*found + 1);
    m_recentlySavedText = QStringLiteral("Moved to ") + selectedTitle();
}

void SeguePointSetupSheet::selectAdjacentItem(int offset)
{
    const auto i = selectedIndex();
    if (!i) {
        return;
    }
    // Clamped to the list, so the ends do not wrap: in a list of 5, row 4 plus 1 stays 4, and row
    // 0 minus 1 stays 0. The selection exists, so the count is at least 1.
    const int j = std::min(std::max(*i + offset, 0), currentListCount() - 1);
    selectAt(j);
    m_recentlySavedText = QStringLiteral("Selected ") + selectedTitle();
    refresh();
}

// --- Showing the state -----------------------------------------------------------------------

void SeguePointSetupSheet::refreshFilterPicker()
{
    const bool music = m_source == Source::music;
    const QStringList names = music ? m_bucketNames : m_imaging.categoryNamesInUse();
    const QString all = music ? QStringLiteral("All Songs") : QStringLiteral("All Imaging");
    const std::optional<QString>& current = music ? m_musicBucket : m_imagingCategory;
    // Clearing and filling the picker would emit index changes for states in between, so its
    // signals are held back until the method ends.
    const QSignalBlocker blocker(m_filterPicker);
    m_filterPicker->clear();
    m_filterPicker->addItem(all);
    m_filterPicker->addItems(names);
    // Rows are one further than the names because of the "All" row on top: the name at index 2 is
    // row 3.
    m_filterPicker->setCurrentIndex(current ? std::max(0, static_cast<int>(names.indexOf(*current)) + 1) : 0);
    QMenu* menu = m_jumpTo->menu();
    menu->clear();
    auto choose = [this, music](const std::optional<QString>& name) {
        music ? setMusicBucket(name) : setImagingCategory(name);
    };
    menu->addAction(all, this, [choose] { choose(std::nullopt); });
    menu->addSeparator();
    for (const QString& name : names) {
        menu->addAction(name, this, [choose, name] { choose(name); });
    }
}

// Derives the whole display from the fields, the lists and the previewer, and neither loads nor
// stores anything, so any method can end with it. Those that set m_recentlySavedText have to call
// it afterwards for the text to appear.
void SeguePointSetupSheet::refresh()
{
    const SegueTailWindow window = tailWindow();
    const std::optional<int> index = selectedIndex();
    const double live = livePlayheadTrackSeconds();
    const bool current = heldAnalysisIsCurrent();

    m_statusLabel->setText(m_recentlySavedText);
    m_countLabel->setText(QStringLiteral("%1 / %2 saved").arg(savedPointCount()).arg(currentListCount()));
    m_pointLabel->setText(QStringLiteral("Point ") + formatSegueTime(window.playheadTrackSeconds()) + QStringLiteral(" of ")
        + formatSegueTime(selectedDurationSeconds().value_or(0)));
    m_titleLabel->setText(selectedTitle());
    const std::optional<QString> subtitle = selectedSubtitle();
    m_subtitleLabel->setText(subtitle.value_or(QString()));
    m_subtitleLabel->setVisible(subtitle && !subtitle->isEmpty());
    const std::optional<double> saved = savedSeguePointSeconds();
    m_savedPointLabel->setText(saved ? QStringLiteral("Saved point ") + formatSegueTime(*saved) : QStringLiteral("No saved point yet"));
    m_zoomReset->setText(QStringLiteral("%1%").arg(std::llround(m_tailZoom * 100)));
    m_playheadLabel->setText(QStringLiteral("Playhead ") + formatSegueTime(live));
    // While dragging, this shows the position under the pointer; otherwise the playhead that was
    // set.
    m_startsLabel->setText(QStringLiteral("Starts ")
        + secondsFromEndText(m_scrubPreviewSecondsFromEnd.value_or(m_playheadSecondsFromEnd)) + QStringLiteral(" from end"));

    SegueTailPanel::Picture picture;
    if (m_tailAnalysis) {
        picture.waveform = m_tailAnalysis->waveform;
    }
    // Dimmed means that there is a waveform but it belongs to another file than the selected one.
    // No marker is set in that state, since its place would be measured on the wrong track.
    picture.dimmed = m_tailAnalysis && !current;
    picture.loading = m_loadingAnalysis;
    picture.windowStart = window.windowStart();
    if (current) {
        // Measured against the waveform's own duration and not the window's, which may be the
        // longer listed length, so that the marker fits the wave as drawn.
        picture.markerFraction = window.xOf(live, m_tailAnalysis->waveform.duration, 1.0);
    }
    m_panel->setPicture(picture);
    m_panel->setEnabled(!m_loadingAnalysis);

    const bool previewing = isPreviewingSelection();
    m_playButton->setText(previewing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    m_playButton->setIcon(SymbolIcons::icon(previewing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
        palette().color(QPalette::ButtonText)));
    m_playButton->setEnabled(!m_loadingAnalysis);
    m_saveButton->setEnabled(!m_loadingAnalysis);
    // Without a selection both are off. In a list of 3, row 0 turns off Previous and row 2 turns
    // off Next.
    m_previousButton->setEnabled(index && *index > 0);
    m_nextButton->setEnabled(index && *index < currentListCount() - 1);
}

} // namespace kestovane
