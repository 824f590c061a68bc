/*
 * Builds the page's cards once and from then on replaces only the parts that vary: folder rows,
 * progress blocks, path rows, captions and button states. A change in the window model leads to
 * scheduleRefresh(), which queues one refresh() for the next turn of the event loop; that reads
 * the current state and fills the cards. Clicks go the other way, to the page model, and the page
 * then waits for the change signal or queues a refresh itself. The window model, page model and
 * defaults are held by reference and have to outlive the page.
 */
#include "settings/views/LibrariesPage.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/views/Divider.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/FilePanel.h"
#include "platform/views/FolderPanel.h"
#include "platform/views/RoundedPanel.h"
#include "settings/SettingsPreferenceKeys.h"
#include "settings/SettingsWindowModel.h"
#include "settings/views/SettingsRows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kestovane {

using namespace SettingsRows;

namespace {

const QString kAutoWatchKey = QStringLiteral("libraryAutoWatchEnabled");
const QString kNowPlayingExportKey = QStringLiteral("nowPlayingExportEnabled");

// takeAt() hands the item over to the caller, so both the widget and its item are deleted here.
// Only direct widgets are covered: a nested layout would lose its item but leave its widgets
// behind, so rows go in as single widgets through addShown(). The deletion is immediate, so this
// must not run inside a signal of a widget in the same layout.
void clearLayout(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Rows replaced while the page shows appear at once, not a turn later.
void addShown(QVBoxLayout* layout, QWidget* widget)
{
    // The layout comes first because it gives the widget its parent; show() on a widget without
    // one would open a separate window.
    layout->addWidget(widget);
    widget->show();
}

QLabel* emptyCaption(const QString& text)
{
    QLabel* label = textLabel(text, fontOf(11), NamedColor::secondaryLabel);
    label->setContentsMargins(0, 8, 0, 8);
    return label;
}

} // namespace

LibrariesPage::LibrariesPage(SettingsWindowModel& window, LibrariesPageModel& model, UserDefaults& defaults,
    ActivityReader music, ActivityReader imaging, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_model(model)
    , m_defaults(defaults)
    , m_music(std::move(music))
    , m_imaging(std::move(imaging))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(18);
    column->addWidget(cardHeader(QStringLiteral("music.note.list"), QStringLiteral("Libraries")));
    column->addWidget(makeMusicCard());
    column->addWidget(makeNowPlayingCard());
    column->addWidget(makeDestinationCard(QStringLiteral("record.circle"), QStringLiteral("Recording"), m_recordingRows));
    column->addWidget(makeImagingCard());
    column->addWidget(makeSeguePointsCard());
    column->addStretch(1);
    connect(&m_window, &SettingsWindowModel::changed, this, &LibrariesPage::scheduleRefresh);
    // Comes last, since it writes into layouts, labels and buttons that the make functions above
    // create.
    refresh();
}

// Merges a burst of changes into one rebuild: ten changed signals in one turn give one refresh().
// The delay also lets a button inside a rebuilt row finish its click before clearLayout() deletes
// it.
void LibrariesPage::scheduleRefresh()
{
    if (m_refreshQueued) {
        return;
    }
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change arriving during refresh() queues another
        // one and is not lost.
        m_refreshQueued = false;
        refresh();
    });
}

void LibrariesPage::refresh()
{
    // Each activity is read once and passed on, so the progress block, the buttons and the silence
    // row of one refresh agree with each other. An empty reader counts as a default
    // LibraryActivity.
    const LibraryActivity music = m_music ? m_music() : LibraryActivity{};
    const LibraryActivity imaging = m_imaging ? m_imaging() : LibraryActivity{};
    fillFolders(m_musicCard, m_window.musicFolderURLs(), QStringLiteral("No music folders selected"),
        [this](const QUrl& folder) { m_model.removeMusicFolder(folder); });
    fillFolders(m_imagingCard, m_window.imagingFolderURLs(), QStringLiteral("No imaging folders selected"),
        [this](const QUrl& folder) { m_model.removeImagingFolder(folder); });
    const LibraryActionStates musicStates = LibrariesPageModel::musicActions(music);
    const LibraryActionStates imagingStates = LibrariesPageModel::imagingActions(imaging);
    fillProgress(m_musicCard, music, musicStates);
    fillProgress(m_imagingCard, imaging, imagingStates);
    applyStates(m_musicCard, musicStates);
    applyStates(m_imagingCard, imagingStates);
    fillNowPlaying();
    fillRecording();
    fillSilenceScanRow(music);
}

// Returns the card and hands its inner column back through content, for the caller to fill below
// the header. The card owns that column.
QWidget* LibrariesPage::makeCard(const QString& symbol, const QString& title, QVBoxLayout*& content)
{
    RoundedPanel* card = cardSurface(12);
    content = new QVBoxLayout(card);
    content->setContentsMargins(14, 14, 14, 14);
    content->setSpacing(12);
    content->addWidget(cardHeader(symbol, title));
    return card;
}

QWidget* LibrariesPage::makeMusicCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* card = makeCard(QStringLiteral("music.note"), QStringLiteral("Music"), content);
    content->addWidget(boundCheckBox(QStringLiteral("Watch library folders for new audio"), kAutoWatchKey));
    content->addWidget(makeDivider(card));
    addFolderSection(content, m_musicCard, QStringLiteral("Choose a Music Folder"),
        [this](const QUrl& folder) { m_model.addMusicFolder(folder); });
    // All four actions are given here, in the order makeActionRow() expects, so this card also
    // gets its clearAll button.
    content->addWidget(makeActionRow(m_musicCard,
        {{QStringLiteral("Scan for New Songs"), [this] { m_model.scanForNewSongs(); }},
            {QStringLiteral("Rescan"), [this] { m_model.rescanMusicLibrary(); }},
            {QStringLiteral("Re-import All"), [this] { m_model.rebuildMusicLibrary(); }},
            {QStringLiteral("Clear All Song Data"), [this] { m_model.clearMusicLibrary(); }}}));
    content->addWidget(makeSilenceScanRow());
    return card;
}

// Ties a check box to one key in both directions. The first value is set before toggled is
// connected, so building the page writes nothing to the defaults.
QCheckBox* LibrariesPage::boundCheckBox(const QString& title, const QString& key)
{
    auto* box = new QCheckBox(title);
    box->setChecked(SettingsPreferenceKeys::boolValue(m_defaults, key));
    connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_defaults.setBool(key, on); });
    m_defaults.observe(key, box, [this, box, key] {
        // Keeps a value that came from the defaults from being written straight back to them by
        // the toggled handler.
        const QSignalBlocker blocker(box);
        box->setChecked(SettingsPreferenceKeys::boolValue(m_defaults, key));
    });
    return box;
}

// Makes only the frame. The caller's rows pointer is set to an empty layout, which is cleared and
// filled again on each refresh.
QWidget* LibrariesPage::makeDestinationCard(const QString& symbol, const QString& title, QVBoxLayout*& rows)
{
    QVBoxLayout* content = nullptr;
    QWidget* card = makeCard(symbol, title, content);
    rows = new QVBoxLayout;
    rows->setSpacing(12);
    content->addLayout(rows);
    return card;
}

QWidget* LibrariesPage::makeNowPlayingCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* card = makeCard(QStringLiteral("text.badge.star"), QStringLiteral("Now Playing"), content);
    content->addWidget(boundCheckBox(QStringLiteral("Write now playing to text file"), kNowPlayingExportKey));
    content->addWidget(makeDivider(card));
    // Only this layout is rebuilt; the check box above it and the caption below stay the same
    // widgets for the life of the page.
    m_nowPlayingRows = new QVBoxLayout;
    content->addLayout(m_nowPlayingRows);
    content->addWidget(textLabel(QStringLiteral("Writes song metadata when tracks start."), fontOf(11), NamedColor::secondaryLabel));
    return card;
}

QWidget* LibrariesPage::pathRowWithClear(const QString& label, const QString& path, std::function<void()> choose,
    bool showClear, const QString& clearTitle, std::function<void()> clear)
{
    auto* widget = new QWidget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(pathChooserRow(label, path, std::move(choose)), 1);
    if (showClear) {
        auto* button = new QPushButton(clearTitle);
        // The button sits in a row that the refresh deletes. Calling refresh() directly would
        // destroy it, and this function with it, while its click is still being handled, so the
        // refresh is queued.
        connect(button, &QPushButton::clicked, this, [this, clear = std::move(clear)] {
            clear();
            scheduleRefresh();
        });
        line->addWidget(button);
    }
    return widget;
}

void LibrariesPage::fillNowPlaying()
{
    clearLayout(m_nowPlayingRows);
    // Captures only the page pointer, so the row can keep a copy after this function has returned.
    // An empty answer from the panel leaves the current file and the rows alone.
    const auto choose = [this] {
        FilePanel::shared().chooseFile(window(), QStringLiteral("Choose the Now Playing File"),
            QStringLiteral("Text or RTF (*.txt *.rtf)"), [this](std::optional<QUrl> file) {
                if (file) {
                    m_model.setNowPlayingFile(*file);
                    scheduleRefresh();
                }
            });
    };
    addShown(m_nowPlayingRows, pathRowWithClear(QStringLiteral("File"), m_window.nowPlayingDisplayPath(), choose,
        m_model.hasNowPlayingFile(), QStringLiteral("Clear File"), [this] { m_model.clearNowPlayingFile(); }));
}

// Rebuilds the folder row and the caption, then adds a divider and the last saved recording if
// there is one. Clear Folder is offered only while the model has a recording folder.
void LibrariesPage::fillRecording()
{
    clearLayout(m_recordingRows);
    const auto choose = [this] {
        chooseFolder(QStringLiteral("Choose a Recording Folder"), [this](const QUrl& folder) {
            m_model.setRecordingFolder(folder);
            scheduleRefresh();
        });
    };
    addShown(m_recordingRows, pathRowWithClear(QStringLiteral("Folder"), m_window.recordingDisplayPath(), choose,
        m_model.hasRecordingFolder(), QStringLiteral("Clear Folder"), [this] { m_model.clearRecordingFolder(); }));
    addShown(m_recordingRows, textLabel(QStringLiteral("Saves the live mix. Preview is excluded."), fontOf(11), NamedColor::secondaryLabel));
    // No reader and a reader without a result both mean that the line is left out.
    const std::optional<QString> lastSaved = m_lastSavedRecording ? m_lastSavedRecording() : std::nullopt;
    if (lastSaved) {
        addShown(m_recordingRows, makeDivider(nullptr));
        auto* label = new ElidedLabel(QStringLiteral("Last saved: ") + *lastSaved);
        // Cutting in the middle keeps the "Last saved: " prefix and the end of the text readable
        // in a narrow window.
        label->setElideMode(Qt::ElideMiddle);
        colorText(label, NamedColor::secondaryLabel);
        addShown(m_recordingRows, label);
    }
}

// Made once with empty labels. fillSilenceScanRow() later changes their text, the symbol and the
// button state in place, so this row is not rebuilt like the folder rows.
QWidget* LibrariesPage::makeSilenceScanRow()
{
    auto* row = new RoundedPanel(namedColor(NamedColor::controlBackground), 8);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 8, 10, 8);
    line->setSpacing(10);
    m_silenceSymbol = new QLabel;
    line->addWidget(m_silenceSymbol);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_silenceTitle = textLabel({}, fontOf(11, QFont::DemiBold), NamedColor::primaryLabel);
    m_silenceCount = textLabel({}, fontOf(11), NamedColor::secondaryLabel);
    texts->addWidget(m_silenceTitle);
    texts->addWidget(m_silenceCount);
    line->addLayout(texts, 1);
    m_scanNow = new QPushButton(QStringLiteral("Scan Now"));
    connect(m_scanNow, &QPushButton::clicked, this, [this] { m_model.openScansAndRun(LibraryMaintenanceScanKind::silence); });
    line->addWidget(m_scanNow);
    return row;
}

void LibrariesPage::fillSilenceScanRow(const LibraryActivity& music)
{
    const LibraryMaintenanceCounts counts = m_counts ? m_counts() : LibraryMaintenanceCounts{};
    const SilenceScanRow row = LibrariesPageModel::silenceScanRow(music, counts, false);
    // symbolLabel() is used here only to get the picture: the row's own label takes the pixmap,
    // and the temporary label, which was never put in a layout, is deleted by hand.
    const QLabel* symbol = row.complete ? symbolLabel(QStringLiteral("checkmark.circle.fill"), 14, NamedColor::green)
                                        : symbolLabel(QStringLiteral("clock.badge.questionmark"), 14, NamedColor::secondaryLabel);
    m_silenceSymbol->setPixmap(symbol->pixmap());
    delete symbol;
    m_silenceTitle->setText(row.title);
    m_silenceCount->setText(row.countText);
    m_scanNow->setEnabled(row.scanNowEnabled);
}

// Nothing on this card depends on state, so refresh() leaves it alone. The automatic scan takes
// the same model call as Scan Now on the music card, with a different scan kind.
QWidget* LibrariesPage::makeSeguePointsCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* card = makeCard(QStringLiteral("flag.checkered"), QStringLiteral("Custom Segue Points"), content);
    auto* inner = new QVBoxLayout;
    inner->setSpacing(10);
    inner->addWidget(textLabel(QStringLiteral("Save per-item transition timing."), fontOf(11), NamedColor::secondaryLabel));
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    auto* setup = new QPushButton(QStringLiteral("Open Setup"));
    setup->setDefault(true);
    connect(setup, &QPushButton::clicked, this, [this] { m_model.openSeguePointSetup(); });
    auto* scan = new QPushButton(QStringLiteral("Scan Automatically"));
    connect(scan, &QPushButton::clicked, this, [this] { m_model.openScansAndRun(LibraryMaintenanceScanKind::seguePoints); });
    line->addWidget(setup);
    line->addWidget(scan);
    line->addWidget(textLabel(QStringLiteral("Manual or automatic."), fontOf(11), NamedColor::secondaryLabel));
    line->addStretch(1);
    inner->addLayout(line);
    content->addLayout(inner);
    return card;
}

QWidget* LibrariesPage::makeImagingCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* card = makeCard(QStringLiteral("waveform"), QStringLiteral("Imaging Library"), content);
    addFolderSection(content, m_imagingCard, QStringLiteral("Choose an Imaging Folder"),
        [this](const QUrl& folder) { m_model.addImagingFolder(folder); });
    // Three actions and no clear button, so clearAll of this card stays null.
    content->addWidget(makeActionRow(m_imagingCard,
        {{QStringLiteral("Scan for New Imaging"), [this] { m_model.scanForNewImaging(); }},
            {QStringLiteral("Rescan"), [this] { m_model.rescanImagingLibrary(); }},
            {QStringLiteral("Re-import All"), [this] { m_model.rebuildImagingLibrary(); }}}));
    return card;
}

void LibrariesPage::addFolderSection(QVBoxLayout* content, Card& card, const QString& addTitle,
    std::function<void(const QUrl&)> add)
{
    // The handler passes chooseFolder() a copy of add on each press, so the header button works
    // again after the first folder.
    content->addWidget(folderListHeader(QStringLiteral("Folders"),
        [this, addTitle, add = std::move(add)] { chooseFolder(addTitle, add); }));
    card.folders = new QVBoxLayout;
    card.folders->setSpacing(10);
    content->addLayout(card.folders);
    content->addWidget(makeDivider(nullptr));
    // The progress block and its divider, present only while the manager works.
    card.progress = new QVBoxLayout;
    card.progress->setSpacing(6);
    content->addLayout(card.progress);
}

QWidget* LibrariesPage::makeActionRow(Card& card, const QList<std::pair<QString, std::function<void()>>>& buttons)
{
    // The buttons on one line and the caption under them, so the row fits the narrowest window.
    auto* widget = new QWidget;
    auto* lines = new QVBoxLayout(widget);
    lines->setContentsMargins(0, 2, 0, 0);
    lines->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    lines->addLayout(line);
    QList<QPushButton*> made;
    for (const auto& [title, action] : buttons) {
        auto* button = new QPushButton(title);
        connect(button, &QPushButton::clicked, this, action);
        line->addWidget(button);
        made.append(button);
    }
    // The place in the list decides the role: 0 is scan for new, 1 rescan, 2 re-import and 3
    // clear. value() returns null for an index past the end, so a list of three leaves clearAll
    // null. Reordering a caller's list would make applyStates() switch the wrong buttons.
    card.scanForNew = made.value(0);
    card.rescan = made.value(1);
    card.reimportAll = made.value(2);
    card.clearAll = made.value(3);
    line->addStretch(1);
    card.caption = textLabel({}, fontOf(11), NamedColor::secondaryLabel);
    card.caption->setWordWrap(true);
    lines->addWidget(card.caption);
    return widget;
}

// Calls add only when a folder was picked; a cancelled panel changes nothing. It queues no refresh
// itself: the recording card's callback does that, while the music and imaging lists follow the
// window model's changed signal.
void LibrariesPage::chooseFolder(const QString& title, std::function<void(const QUrl&)> add)
{
    FolderPanel::shared().chooseFolder(window(), title, [add = std::move(add)](std::optional<QUrl> folder) {
        if (folder) {
            add(*folder);
        }
    });
}

// Replaces the whole list each time. An empty list gets the caption as its only row, which the
// next call clears like any folder row.
void LibrariesPage::fillFolders(Card& card, const QList<QUrl>& folders, const QString& emptyText,
    const std::function<void(const QUrl&)>& remove)
{
    clearLayout(card.folders);
    if (folders.isEmpty()) {
        addShown(card.folders, emptyCaption(emptyText));
        return;
    }
    for (const QUrl& folder : folders) {
        addShown(card.folders, folderRow(folder, remove));
    }
}

void LibrariesPage::fillProgress(Card& card, const LibraryActivity& activity, const LibraryActionStates& states)
{
    clearLayout(card.progress);
    // The title decides whether there is a block at all. Without one the layout stays empty after
    // the clearing, and the divider goes too.
    if (!states.progressTitle) {
        return;
    }
    addShown(card.progress, percentRow(*states.progressTitle, activity.importProgress));
    auto* bar = new QProgressBar;
    bar->setRange(0, 1000);
    // The bar counts in thousandths: 0.5 becomes 500, and 0.9996 becomes 999 because the cast
    // drops the fraction, so only a full 1.0 fills it. The clamp turns 1.2 into 1000; QProgressBar
    // ignores a value outside its range.
    bar->setValue(static_cast<int>(std::clamp(activity.importProgress, 0.0, 1.0) * 1000));
    bar->setTextVisible(false);
    bar->setMaximumHeight(6);
    addShown(card.progress, bar);
    addShown(card.progress, countRow(activity.importCurrentTitle, activity.importCurrent, activity.importTotal));
    addShown(card.progress, makeDivider(nullptr));
}

// Needs makeActionRow() to have filled the card, because apart from clearAll the pointers are used
// unchecked.
void LibrariesPage::applyStates(Card& card, const LibraryActionStates& states)
{
    card.scanForNew->setEnabled(states.scanForNew);
    card.rescan->setEnabled(states.rescan);
    card.reimportAll->setEnabled(states.reimportAll);
    if (card.clearAll) {
        card.clearAll->setEnabled(states.clearAll);
    }
    card.caption->setVisible(states.countCaption.has_value());
    // With no count the text is emptied as well as hidden, so an old count does not linger in the
    // label.
    card.caption->setText(states.countCaption.value_or(QString()));
}

} // namespace kestovane
