/*
 * Builds the modal voice-track window, with a recorder column, a searchable take list and a panel
 * for the selected take, and carries out preview, edit, insert and delete. Changes to the search
 * text, sort mode, selected ID or previewing ID lead to refreshList, which filters and sorts the
 * manager's library, hands the result to the model and then syncs the panel and the recorder
 * controls. Recorder, microphone and settings signals go to syncRecorder alone, so a ticking
 * duration does not rebuild the list. The manager is required; the recorder, microphone and audio
 * settings may be null.
 */
#include "recording/views/VoiceTrackSheet.h"
#include "platform/views/ShownAsWritten.h"

#include "recording/VoiceTrackLogRefresh.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/views/AlertService.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "playout/PlayoutEngine.h"
#include "recording/VoiceTrackManager.h"
#include "recording/VoiceTrackRecorder.h"
#include "recording/views/VoiceTrackEditorSheet.h"
#include "recording/views/VoiceTrackListModel.h"
#include "recording/views/VoiceTrackRowDelegate.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestovane {
namespace {

const QColor kRed(255, 59, 48);
const QColor kOrange(255, 149, 0);
const QColor kBlue(10, 132, 255);
const QColor kSheetSecondaryTextColor(150, 150, 150);

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #969696; font-size: 11px;"));
    label->setWordWrap(true);
    return label;
}

QFrame* card(QWidget* parent)
{
    auto* frame = new QFrame(parent);
    // The border rule is tied to the object name because QLabel derives from QFrame: a bare QFrame
    // rule would also draw a border round the labels inside the card.
    frame->setObjectName(QStringLiteral("card"));
    frame->setStyleSheet(QStringLiteral("QFrame#card { border: 1px solid rgba(128,128,128,115); border-radius: 8px; }"));
    return frame;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The model has to exist before makeListColumn hands it to the view, and refreshList has to come
// last, as it writes to labels, stacks and buttons that the header and the three column builders
// create.
VoiceTrackSheet::VoiceTrackSheet(Services services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_clock(Clock::shared())
{
    setWindowTitle(QStringLiteral("Voice Tracks"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(920, 620);
    // The rows take their date text from the same dateText that visibleTracks searches, so a take
    // can be found by the date shown in its row.
    m_model = new VoiceTrackListModel([this](const VoiceTrackItem& track) { return dateText(track); }, this);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(makeHeader());
    root->addWidget(divider(this));

    auto* outer = new QSplitter(Qt::Horizontal, this);
    outer->setChildrenCollapsible(false);
    auto* recorderColumn = makeRecorderColumn();
    recorderColumn->setMinimumWidth(300);
    recorderColumn->setMaximumWidth(340);
    outer->addWidget(recorderColumn);
    auto* inner = new QSplitter(Qt::Horizontal, outer);
    inner->setChildrenCollapsible(false);
    // The narrowest widths add up to 300 + 580 = 880, which fits the window's minimum of 920.
    // Inside the inner splitter the panel's 270 leaves the list about 310.
    inner->setMinimumWidth(580);
    inner->addWidget(makeListColumn());
    auto* panel = makePanelColumn();
    panel->setMinimumWidth(270);
    inner->addWidget(panel);
    // These starting widths add up to 710, the share the outer splitter gives this side below.
    inner->setSizes({400, 310});
    outer->addWidget(inner);
    outer->setSizes({320, 710});
    root->addWidget(outer, 1);

    // A library change runs the whole filter and sort again, so a newly saved take appears without
    // the recorder having to tell the list.
    connect(m_services.manager, &VoiceTrackManager::itemsChanged, this, &VoiceTrackSheet::refreshList);
    if (auto* recorder = m_services.recorder) {
        // The braced list deduces one type, so a signal can join it only if its signature matches
        // the others.
        for (auto signal : {&VoiceTrackRecorder::isRecordingChanged, &VoiceTrackRecorder::isFinalizingChanged,
                 &VoiceTrackRecorder::recordingDurationChanged, &VoiceTrackRecorder::statusTextChanged}) {
            connect(recorder, signal, this, &VoiceTrackSheet::syncRecorder);
        }
    }
    if (auto* microphone = m_services.microphone) {
        connect(microphone, &MicrophoneService::permissionStateChanged, this, &VoiceTrackSheet::syncRecorder);
        connect(microphone, &MicrophoneService::statusTextChanged, this, &VoiceTrackSheet::syncRecorder);
    }
    if (auto* settings = m_services.audioSettings) {
        connect(settings, &AudioSettings::inputEnabledChanged, this, &VoiceTrackSheet::syncRecorder);
        connect(settings, &AudioSettings::inputMutedChanged, this, &VoiceTrackSheet::syncRecorder);
    }
    refreshList();
}

VoiceTrackSheet::~VoiceTrackSheet()
{
    // The timer's callback captures this, so it is cancelled before the object goes. hideEvent
    // does not cover this case: when the base class hides a still visible dialog during
    // destruction, this class's override is no longer reached.
    if (m_previewTimer) {
        m_clock.cancel(*m_previewTimer);
    }
}

// Fractions are cut, not rounded, and minutes are not split into hours: 125.9 gives "2:05" and
// 3725 gives "62:05". NaN, infinity, negative values and values above the limit give "0:00", which
// also keeps the cast to a 64-bit integer in range.
QString VoiceTrackSheet::formatDuration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 9.0e15) {
        return QStringLiteral("0:00");
    }
    const auto whole = static_cast<std::int64_t>(std::floor(seconds));
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// The newest label is returned after the switch, so a value outside the enumerators also gets a
// label; sortKey falls back in the same way.
QString VoiceTrackSheet::sortModeLabel(SortMode mode)
{
    switch (mode) {
    case SortMode::shortest:
        return QStringLiteral("Shortest");
    case SortMode::longest:
        return QStringLiteral("Longest");
    case SortMode::newest:
        break;
    }
    return QStringLiteral("Newest");
}

QString VoiceTrackSheet::dateText(const VoiceTrackItem& track) const
{
    return m_dateTexts.text(track);
}

// Works from the manager's library and leaves the model alone. A blank search lets the whole
// library through; otherwise the query has to occur in the title or in the date text, ignoring
// case.
QList<VoiceTrackItem> VoiceTrackSheet::visibleTracks() const
{
    const QString query = m_searchText.trimmed();
    const QList<VoiceTrackItem>& items = m_services.manager->items();
    // (sort key, library position): sorting these pairs keeps equal keys in library order.
    std::vector<std::pair<double, qsizetype>> keyed;
    keyed.reserve(std::size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const VoiceTrackItem& track = items[i];
        if (query.isEmpty() || track.title.contains(query, Qt::CaseInsensitive)
            || dateText(track).contains(query, Qt::CaseInsensitive)) {
            keyed.emplace_back(sortKey(track), i);
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<VoiceTrackItem> tracks;
    tracks.reserve(qsizetype(keyed.size()));
    for (const auto& [key, index] : keyed) {
        tracks.append(items[index]);
    }
    return tracks;
}

// The list is sorted by rising key, so the two descending modes negate it. With takes of 30 and 90
// seconds, longest gives -30 and -90 and the 90-second take comes first; newest does the same with
// the creation time in milliseconds.
double VoiceTrackSheet::sortKey(const VoiceTrackItem& track) const
{
    switch (m_sortMode) {
    case SortMode::shortest:
        return track.trimmedLengthSeconds();
    case SortMode::longest:
        return -track.trimmedLengthSeconds();
    case SortMode::newest:
        break;
    }
    return -double(track.createdAt.toMSecsSinceEpoch());
}

// Resolves against what the model holds now, so during a refresh it gives the new answer only
// after setTracks has run.
std::optional<VoiceTrackItem> VoiceTrackSheet::selectedTrack() const
{
    return selectedTrackIn(m_model->tracks());
}

// Looks for the chosen take among the visible ones, then in the whole library, and falls back to
// the first visible row. The second step keeps a chosen take in the panel while a search hides its
// row. The fallback is not stored in m_selectedTrackID, so with nothing chosen the current take
// follows the top row as the order changes. The result is a copy, and empty when there is no match
// and nothing is visible.
std::optional<VoiceTrackItem> VoiceTrackSheet::selectedTrackIn(const QList<VoiceTrackItem>& visible) const
{
    if (m_selectedTrackID) {
        for (const QList<VoiceTrackItem>* list : {&visible, &m_services.manager->items()}) {
            const auto found = std::find_if(list->begin(), list->end(),
                [&](const VoiceTrackItem& track) { return track.id == *m_selectedTrackID; });
            if (found != list->end()) {
                return *found;
            }
        }
    }
    if (visible.isEmpty()) {
        return std::nullopt;
    }
    return visible.first();
}

// Reports the first obstacle it meets: audio input, then permission, the same two that
// canStartRecording tests. Mute comes after them because it is just a note and does not block
// recording.
QString VoiceTrackSheet::recorderHint() const
{
    const auto* settings = m_services.audioSettings;
    const auto* microphone = m_services.microphone;
    if (!settings || !settings->inputEnabled()) {
        return QStringLiteral("Enable Audio Input in Settings before recording a voice track.");
    }
    // A missing microphone service counts as unknown permission, which returns below. That is why
    // microphone can be used without a null check on the last line.
    const auto permission = microphone ? microphone->permissionState() : MicrophoneService::PermissionState::unknown;
    switch (permission) {
    case MicrophoneService::PermissionState::unknown:
        return QStringLiteral("Kestovane needs microphone permission before recording.");
    case MicrophoneService::PermissionState::denied:
        return QStringLiteral("Microphone permission is denied for Kestovane.");
    case MicrophoneService::PermissionState::authorized:
        break;
    }
    if (settings->inputMuted()) {
        return QStringLiteral("Mic is muted on-air, but voice tracks can still record.");
    }
    return microphone->statusText();
}

// Muting does not count here, in line with the hint. A recorder still finalizing the previous take
// blocks a new one. A recording already under way is not tested; syncRecorder handles that case
// itself.
bool VoiceTrackSheet::canStartRecording() const
{
    return m_services.audioSettings && m_services.audioSettings->inputEnabled() && m_services.microphone
        && m_services.microphone->permissionState() == MicrophoneService::PermissionState::authorized
        && m_services.recorder && !m_services.recorder->isFinalizing();
}

bool VoiceTrackSheet::canUseLastTitle() const
{
    return !m_services.manager->items().isEmpty() && m_services.recorder && !m_services.recorder->isRecording()
        && !m_services.recorder->isFinalizing();
}

// Recording is tested before finalizing, and badgeColor tests in the same order, so text and
// colour agree even if both flags are set. A missing recorder reads as READY.
QString VoiceTrackSheet::badgeText() const
{
    if (m_services.recorder && m_services.recorder->isRecording()) {
        return QStringLiteral("RECORDING");
    }
    if (m_services.recorder && m_services.recorder->isFinalizing()) {
        return QStringLiteral("FINALIZING");
    }
    return QStringLiteral("READY");
}

QColor VoiceTrackSheet::badgeColor() const
{
    if (m_services.recorder && m_services.recorder->isRecording()) {
        return kRed;
    }
    if (m_services.recorder && m_services.recorder->isFinalizing()) {
        return kOrange;
    }
    return kBlue;
}

// Called from code and by the field's textChanged signal. If the text differs from the field's,
// the call just writes the field; the signal then re-enters with equal text and does the real
// work, so the list is rebuilt once.
void VoiceTrackSheet::setSearchText(const QString& text)
{
    if (m_searchField->text() != text) {
        m_searchField->setText(text);
        return; // textChanged comes back here
    }
    m_searchText = text;
    refreshList();
}

void VoiceTrackSheet::setSortMode(SortMode mode)
{
    m_sortMode = mode;
    // QComboBox::activated fires for user choices and not for setCurrentIndex, so this does not
    // call back into setSortMode.
    m_sortMenu->setCurrentIndex(int(mode));
    refreshList();
}

// The ID is stored unchecked; if no visible or saved take has it, selectedTrackIn falls back to
// the first visible row.
void VoiceTrackSheet::selectTrack(const QUuid& id)
{
    m_selectedTrackID = id;
    refreshList();
}

QUrl VoiceTrackSheet::storedFile(const VoiceTrackItem& track) const
{
    return QUrl::fromLocalFile(m_services.manager->storedFilePath(track));
}

// A second call for the running take stops it, and a call for another take switches over. When
// switching, the old timer and playback are ended directly rather than through stopPreview, so the
// list is refreshed once, after the new ID is in place.
void VoiceTrackSheet::togglePreview(const VoiceTrackItem& track)
{
    // An empty optional compares unequal to an ID, so with no preview running this goes on to
    // start one.
    if (m_previewingTrackID == track.id) {
        stopPreview();
        return;
    }
    if (m_previewTimer) {
        m_clock.cancel(*m_previewTimer);
        m_previewTimer.reset();
    }
    if (m_services.previewer.stop) {
        m_services.previewer.stop();
    }
    const QUrl file = storedFile(track);
    m_previewingTrackID = track.id;
    if (m_services.previewer.play) {
        m_services.previewer.play(file, track.effectiveTrimStartSeconds(), track.trimmedEndSeconds());
    }
    startPreviewTimer(file, track.trimmedEndSeconds());
    // Has to stay last: the take may be a reference into the model's list, which this refresh
    // replaces.
    refreshList();
}

// Can be called with no preview running: the player is still told to stop, but the list is not
// refreshed. The ID is cleared before the refresh, so the row and the panel button go back to
// their play symbols.
void VoiceTrackSheet::stopPreview()
{
    if (m_previewTimer) {
        m_clock.cancel(*m_previewTimer);
        m_previewTimer.reset();
    }
    if (m_services.previewer.stop) {
        m_services.previewer.stop();
    }
    const bool wasPreviewing = m_previewingTrackID.has_value();
    m_previewingTrackID.reset();
    if (wasPreviewing) {
        refreshList();
    }
}

void VoiceTrackSheet::startPreviewTimer(const QUrl& file, double end)
{
    if (m_previewTimer) {
        m_clock.cancel(*m_previewTimer);
    }
    // The file and the end are copied into the callback, so trimming the take later does not move
    // the stop point of a preview already running.
    m_previewTimer = m_clock.every(kPreviewTickSeconds, [this, file, end] { checkPreview(file, end); }, this);
}

// Ends the preview once the player has moved to another file, has stopped, or has reached the
// trimmed end. With an end of 12.0, a time of 11.9 keeps it going and 12.0 stops it. A previewer
// without a time function counts as being at the end, and one that cannot report its file or
// playing state counts as not playing, so in both cases the first tick stops the preview.
void VoiceTrackSheet::checkPreview(const QUrl& file, double end)
{
    const auto& previewer = m_services.previewer;
    const bool playingFile = previewer.currentlyPlayingURL && previewer.currentlyPlayingURL() == file
        && previewer.isPlaying && previewer.isPlaying();
    const double time = previewer.currentPlaybackTime ? previewer.currentPlaybackTime() : end;
    // The negated form also ends the preview when the time is NaN, since a comparison with NaN is
    // false.
    if (!(playingFile && end > time)) {
        stopPreview();
    }
}

// open() returns at once, so the editor has to live on the heap. It deletes itself on close, and
// as a child of the sheet it also goes if the sheet goes first. m_editingTrack stays set until the
// editor reports that it has finished.
void VoiceTrackSheet::editTrack(const VoiceTrackItem& track)
{
    m_editingTrack = track;
    VoiceTrackEditorSheet::Services editorServices{m_services.previewer, {}};
    auto* editor = new VoiceTrackEditorSheet(*m_services.manager, track, editorServices,
        [this](const VoiceTrackItem& saved) { refreshLogAfterEdit(saved); }, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    connect(editor, &QDialog::finished, this, [this] { m_editingTrack.reset(); });
    editor->open();
}

// The shared last step of both insert actions. It passes the index on as given, so the caller has
// to supply one that fits the log.
void VoiceTrackSheet::insertAt(const VoiceTrackItem& track, int index)
{
    const PlayoutItem item = m_services.manager->makePlayoutItem(track);
    m_services.engine->insertItem(item, index);
    stopPreview();
    accept();
}

// Asks for the row after the current one, or the top when nothing is current: with row 4 of 10
// items current it asks for 5, and with row 9 for 10, the end. The clamp keeps the request between
// 0 and the item count before the engine's insertionIndex settles the final row.
void VoiceTrackSheet::insertNext(const VoiceTrackItem& track)
{
    const int count = int(m_services.engine->items().size());
    const auto current = m_services.engine->currentIndex();
    const int requested = std::clamp(current ? *current + 1 : 0, 0, count);
    insertAt(track, m_services.engine->insertionIndex(requested));
}

// The item count is the index one past the last row, so it is passed on without going through
// insertionIndex.
void VoiceTrackSheet::addToEnd(const VoiceTrackItem& track)
{
    insertAt(track, int(m_services.engine->items().size()));
}

// A take with no rows in the log, or a sheet without an engine, is deleted at once with no
// question. Otherwise the answer arrives through a callback, which captures the take by value
// because the caller's copy may be gone by then.
void VoiceTrackSheet::deleteTrack(const VoiceTrackItem& track)
{
    if (!m_services.engine || queuedLogRows(*m_services.engine, *m_services.manager, track).isEmpty()) {
        removeTrack(track);
        return;
    }
    AlertRequest request{QStringLiteral("Voice track in use"),
        QStringLiteral("\u201C%1\u201D is in the playout log. Delete it and remove it from the log?").arg(track.title),
        {QStringLiteral("Delete"), QStringLiteral("Cancel")}, AlertStyle::warning};
    // The sheet may be destroyed while the question is open. The QPointer turns null in that case,
    // which the callback checks before it touches a member.
    QPointer<VoiceTrackSheet> self(this);
    AlertService::shared().present(request, this, [self, track](int answer) {
        // An answer of 0 stands for the first button, Delete; other answers leave both the log and
        // the take alone.
        if (!self || answer != 0) {
            return;
        }
        // Look again: the log may have moved on while the question was shown.
        self->m_services.engine->removeItems(queuedLogRows(*self->m_services.engine, *self->m_services.manager, track));
        // The rows leave the log before the take is deleted, so the lookup above runs while the
        // library still has the take.
        self->removeTrack(track);
    });
}

// The preview stops first, so the player is not left on a take that has been deleted. Callers have
// to pass a copy and not a reference into the model's list, because stopPreview and the manager's
// change signal can replace that list while the take is still needed here.
void VoiceTrackSheet::removeTrack(const VoiceTrackItem& track)
{
    if (m_previewingTrackID == track.id) {
        stopPreview();
    }
    m_services.manager->deleteTrack(track);
    if (m_selectedTrackID == track.id) {
        m_selectedTrackID.reset();
        // The choice moves to the first visible take. The ID test skips the deleted one in case
        // the manager still lists it, and if nothing else is visible the choice stays empty.
        for (const VoiceTrackItem& other : visibleTracks()) {
            if (other.id != track.id) {
                m_selectedTrackID = other.id;
                break;
            }
        }
    }
    // A refresh set off by itemsChanged during the delete would still have used the old choice, so
    // the new one needs a refresh of its own.
    refreshList();
}

void VoiceTrackSheet::refreshLogAfterEdit(const VoiceTrackItem& track)
{
    refreshLogAfterTrackEdit(*m_services.manager, *m_services.engine, track);
}

// Relies on the record button being disabled without a recorder: syncRecorder enables it while
// recording or when canStartRecording holds, and both need one.
void VoiceTrackSheet::startRecordingPressed()
{
    m_services.recorder->startRecording();
}

void VoiceTrackSheet::stopAndSavePressed()
{
    // Read before the field is cleared, or the recorder would be given an empty title.
    const QString title = m_nameField->text();
    m_nameField->clear();
    m_services.recorder->stopRecording(title);
}

// Copies the title of the first take in library order, not of the first row shown, so search and
// sort do not affect it. The test guards first(), which needs a non-empty list.
void VoiceTrackSheet::useLastTitlePressed()
{
    if (!m_services.manager->items().isEmpty()) {
        m_nameField->setText(m_services.manager->items().first().title);
    }
}

// Done, an insert and closing the window each end in hiding the dialog, so a preview stops here
// however the user leaves.
void VoiceTrackSheet::hideEvent(QHideEvent* event)
{
    stopPreview();
    QDialog::hideEvent(event);
}

QWidget* VoiceTrackSheet::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(12);
    auto* tile = new QLabel(header);
    tile->setFixedSize(38, 38);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(SymbolIcons::icon(QStringLiteral("waveform.badge.mic"), kOrange, QSize(22, 22)).pixmap(22, 22));
    tile->setStyleSheet(QStringLiteral("background: rgba(255,149,0,31); border-radius: 8px;"));
    row->addWidget(tile);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* title = new QLabel(QStringLiteral("Voice Tracks"), header);
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 600;"));
    titles->addWidget(title);
    m_subtitle = captionLabel({}, header);
    titles->addWidget(m_subtitle);
    row->addLayout(titles);
    row->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), header);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    row->addWidget(done);
    return header;
}

// The badge, status, hint, live duration and record button are created without text. syncRecorder
// fills them in, and refreshList fills the Latest card, so this builder has to run before either
// of them.
QWidget* VoiceTrackSheet::makeRecorderColumn()
{
    auto* scroll = new QScrollArea(this);
    // Without this the content would keep its own size instead of following the column's width,
    // and the wrapping labels would not adapt.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(scroll);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);

    auto* recorderCard = card(content);
    auto* stack = new QVBoxLayout(recorderCard);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    auto* cardTitle = new QLabel(QStringLiteral("New Voice Track"), recorderCard);
    cardTitle->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
    stack->addWidget(cardTitle);
    stack->addWidget(captionLabel(QStringLiteral("Name"), recorderCard));
    m_nameField = new QLineEdit(recorderCard);
    m_nameField->setPlaceholderText(QStringLiteral("Morning break, weather intro, station tease..."));
    stack->addWidget(m_nameField);
    stack->addWidget(divider(recorderCard));
    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(10);
    m_badge = new QLabel(recorderCard);
    statusRow->addWidget(m_badge, 0, Qt::AlignTop);
    auto* statusTexts = new QVBoxLayout;
    statusTexts->setSpacing(2);
    m_status = new QLabel(recorderCard);
    m_status->setWordWrap(true);
    m_hint = captionLabel({}, recorderCard);
    statusTexts->addWidget(m_status);
    statusTexts->addWidget(m_hint);
    statusRow->addLayout(statusTexts, 1);
    stack->addLayout(statusRow);
    // A widget of its own rather than a bare layout, so that syncRecorder can hide the caption and
    // the time together.
    m_liveRow = new QWidget(recorderCard);
    auto* liveRow = new QHBoxLayout(m_liveRow);
    liveRow->setContentsMargins(0, 0, 0, 0);
    liveRow->addWidget(captionLabel(QStringLiteral("Live Duration"), m_liveRow));
    liveRow->addStretch(1);
    m_liveDuration = new QLabel(m_liveRow);
    m_liveDuration->setStyleSheet(QStringLiteral("font-family: 'DejaVu Sans Mono', monospace; font-size: 18px; font-weight: bold; color: #ff3b30;"));
    liveRow->addWidget(m_liveDuration);
    stack->addWidget(m_liveRow);
    stack->addWidget(divider(recorderCard));
    m_recordButton = new QPushButton(recorderCard);
    // One button serves both jobs, and the recorder's state is read at the click rather than taken
    // from the label.
    connect(m_recordButton, &QPushButton::clicked, this, [this] {
        if (m_services.recorder && m_services.recorder->isRecording()) {
            stopAndSavePressed();
        } else {
            startRecordingPressed();
        }
    });
    stack->addWidget(m_recordButton);
    m_lastTitleButton = new QPushButton(QStringLiteral("Use Last Title"), recorderCard);
    connect(m_lastTitleButton, &QPushButton::clicked, this, &VoiceTrackSheet::useLastTitlePressed);
    stack->addWidget(m_lastTitleButton, 0, Qt::AlignHCenter);
    column->addWidget(recorderCard);

    m_latestCard = card(content);
    auto* latest = new QVBoxLayout(m_latestCard);
    latest->setContentsMargins(16, 16, 16, 16);
    latest->setSpacing(8);
    auto* latestHeading = new QLabel(QStringLiteral("Latest"), m_latestCard);
    latestHeading->setStyleSheet(QStringLiteral("font-size: 13px; font-weight: 600;"));
    latest->addWidget(latestHeading);
    m_latestTitle = new QLabel(m_latestCard);
    m_latestTitle->setWordWrap(true);
    latest->addWidget(m_latestTitle);
    m_latestDetail = captionLabel({}, m_latestCard);
    latest->addWidget(m_latestDetail);
    column->addWidget(m_latestCard);
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* VoiceTrackSheet::makeListColumn()
{
    auto* column = new QWidget(this);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(16, 16, 16, 8);
    stack->setSpacing(10);
    auto* searchBar = new QHBoxLayout;
    auto* glass = new QLabel(column);
    glass->setPixmap(SymbolIcons::icon(QStringLiteral("magnifyingglass"), kSheetSecondaryTextColor).pixmap(16, 16));
    searchBar->addWidget(glass);
    m_searchField = new QLineEdit(column);
    m_searchField->setPlaceholderText(QStringLiteral("Search title or date"));
    connect(m_searchField, &QLineEdit::textChanged, this, &VoiceTrackSheet::setSearchText);
    searchBar->addWidget(m_searchField, 1);
    m_sortMenu = new QComboBox(column);
    m_sortMenu->setFixedWidth(128);
    m_sortMenu->setToolTip(QStringLiteral("Sort"));
    // Menu positions are cast to and from SortMode, so this order has to match the enumerators'
    // values.
    for (SortMode mode : {SortMode::newest, SortMode::shortest, SortMode::longest}) {
        m_sortMenu->addItem(sortModeLabel(mode));
    }
    connect(m_sortMenu, &QComboBox::activated, this, [this](int index) { setSortMode(SortMode(index)); });
    searchBar->addWidget(m_sortMenu);
    stack->addLayout(searchBar);
    m_counts = captionLabel({}, column);
    stack->addWidget(m_counts);

    // Page 0 is the empty message and page 1 the list. refreshList switches by these numbers, so
    // the order of the two addWidget calls matters.
    m_listStack = new QStackedWidget(column);
    auto* empty = new QWidget(m_listStack);
    auto* emptyStack = new QVBoxLayout(empty);
    emptyStack->addStretch(1);
    m_emptySymbol = new QLabel(empty);
    m_emptySymbol->setObjectName(QStringLiteral("emptySymbol"));
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    emptyStack->addWidget(m_emptySymbol);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setStyleSheet(QStringLiteral("color: #969696; font-weight: 600;"));
    emptyStack->addWidget(m_emptyTitle);
    m_emptyMessage = captionLabel({}, empty);
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    emptyStack->addWidget(m_emptyMessage);
    emptyStack->addStretch(1);
    m_listStack->addWidget(empty);
    m_list = new QListView(m_listStack);
    m_list->setModel(m_model);
    m_list->setSpacing(4);
    m_list->setFrameShape(QFrame::NoFrame);
    // The view keeps no selection of its own. The highlighted card comes from the model's
    // currentRole, whose ID comes from selectedTrackIn, so the fallback row is marked too.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Holds because the delegate's sizeHint ignores the row's content.
    m_list->setUniformItemSizes(true);
    auto* rows = new VoiceTrackRowDelegate(m_list);
    m_list->setItemDelegate(rows);
    connect(rows, &VoiceTrackRowDelegate::previewRequested, this, [this](const QUuid& id) {
        // The signal carries an ID and not a row, so the take is looked up in the present list; an
        // ID that is no longer there does nothing.
        for (const VoiceTrackItem& track : m_model->tracks()) {
            if (track.id == id) {
                togglePreview(track);
                // The toggle has replaced the list this loop runs over, so the loop must not go
                // on.
                return;
            }
        }
    });
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        selectTrack(index.data(VoiceTrackListModel::trackIdRole).toUuid());
    });
    connect(m_list, &QListView::customContextMenuRequested, this, &VoiceTrackSheet::showListContextMenu);
    m_listStack->addWidget(m_list);
    stack->addWidget(m_listStack, 1);
    return column;
}

void VoiceTrackSheet::showListContextMenu(const QPoint& position)
{
    const QModelIndex index = m_list->indexAt(position);
    if (!index.isValid()) {
        return;
    }
    // A copy, because exec runs its own event loop, in which a library change can replace the
    // model's list while the menu is open.
    const VoiceTrackItem track = m_model->tracks().at(index.row());
    QMenu menu(this);
    menu.addAction(m_previewingTrackID == track.id ? QStringLiteral("Stop Preview") : QStringLiteral("Preview"), this,
        [this, track] { togglePreview(track); });
    menu.addAction(QStringLiteral("Edit Voice Track"), this, [this, track] { editTrack(track); });
    menu.addAction(QStringLiteral("Insert Next"), this, [this, track] { insertNext(track); });
    menu.addAction(QStringLiteral("Add to End"), this, [this, track] { addToEnd(track); });
    menu.addSeparator();
    menu.addAction(QStringLiteral("Delete Voice Track"), this, [this, track] { deleteTrack(track); });
    // The position is in viewport coordinates, which is also what indexAt expects, so the viewport
    // and not the list widget maps it to the screen.
    menu.exec(m_list->viewport()->mapToGlobal(position));
}

// Page 0 is the placeholder and page 1 the take's details; syncPanel picks between them by number.
QWidget* VoiceTrackSheet::makePanelColumn()
{
    m_panelStack = new QStackedWidget(this);
    auto* placeholder = new QWidget(m_panelStack);
    auto* placeholderStack = new QVBoxLayout(placeholder);
    placeholderStack->addStretch(1);
    auto* symbol = new QLabel(placeholder);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(SymbolIcons::icon(QStringLiteral("waveform"), kSheetSecondaryTextColor, QSize(28, 28)).pixmap(28, 28));
    placeholderStack->addWidget(symbol);
    auto* placeholderText = new QLabel(QStringLiteral("Select a voice track"), placeholder);
    placeholderText->setAlignment(Qt::AlignCenter);
    placeholderText->setStyleSheet(QStringLiteral("color: #969696; font-weight: 600;"));
    placeholderStack->addWidget(placeholderText);
    placeholderStack->addStretch(1);
    m_panelStack->addWidget(placeholder);

    auto* panel = new QWidget(m_panelStack);
    auto* stack = new QVBoxLayout(panel);
    stack->setContentsMargins(18, 18, 18, 18);
    stack->setSpacing(8);
    stack->addWidget(captionLabel(QStringLiteral("Selected"), panel));
    m_panelTitle = new QLabel(panel);
    m_panelTitle->setWordWrap(true);
    m_panelTitle->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    stack->addWidget(m_panelTitle);
    auto* pills = new QHBoxLayout;
    pills->setSpacing(8);
    m_panelLength = new QLabel(panel);
    m_panelLength->setStyleSheet(QStringLiteral("color: #ff9500; padding: 7px 9px;"));
    m_panelRaw = new QLabel(panel);
    m_panelRaw->setStyleSheet(QStringLiteral("color: #969696; padding: 7px 9px;"));
    pills->addWidget(m_panelLength);
    pills->addWidget(m_panelRaw);
    pills->addStretch(1);
    stack->addLayout(pills);
    m_panelTrim = captionLabel({}, panel);
    stack->addWidget(m_panelTrim);
    stack->addWidget(divider(panel));
    // Makes a click handler that looks the take up when the button is pressed, not when it is
    // built, so it acts on the selection of that moment. The handler's own copy stays alive while
    // the action refreshes the list, and without a selected take the click does nothing.
    auto actOnSelected = [this](void (VoiceTrackSheet::*action)(const VoiceTrackItem&)) {
        return [this, action] {
            if (const auto track = selectedTrack()) {
                (this->*action)(*track);
            }
        };
    };
    m_panelPreview = new QPushButton(panel);
    connect(m_panelPreview, &QPushButton::clicked, this, actOnSelected(&VoiceTrackSheet::togglePreview));
    stack->addWidget(m_panelPreview);
    const struct {
        const char* label;
        const char* symbol;
        void (VoiceTrackSheet::*action)(const VoiceTrackItem&);
    } buttons[] = {{"Edit Clip", "slider.horizontal.3", &VoiceTrackSheet::editTrack},
        {"Insert Next", "text.insert", &VoiceTrackSheet::insertNext},
        {"Add to End", "text.append", &VoiceTrackSheet::addToEnd}};
    for (const auto& spec : buttons) {
        // "Add to End" is the panel's main action: filled with the accent colour.
        const bool prominent = QLatin1String(spec.label) == QLatin1String("Add to End");
        auto* button = new QPushButton(SymbolIcons::icon(QString::fromLatin1(spec.symbol),
                                           prominent ? namedColor(NamedColor::white) : kSheetSecondaryTextColor),
            QString::fromLatin1(spec.label), panel);
        if (prominent) {
            button->setObjectName(QStringLiteral("addToEndButton"));
            QPalette filled = button->palette();
            filled.setColor(QPalette::Button, namedColor(NamedColor::accent));
            filled.setColor(QPalette::ButtonText, namedColor(NamedColor::white));
            button->setPalette(filled);
        }
        connect(button, &QPushButton::clicked, this, actOnSelected(spec.action));
        stack->addWidget(button);
    }
    stack->addStretch(1);
    auto* deleteButton = new QPushButton(SymbolIcons::icon(QStringLiteral("trash"), kRed), QStringLiteral("Delete"), panel);
    connect(deleteButton, &QPushButton::clicked, this, actOnSelected(&VoiceTrackSheet::deleteTrack));
    stack->addWidget(deleteButton, 0, Qt::AlignLeft);
    m_panelStack->addWidget(panel);
    return m_panelStack;
}

// The model has to be set before syncPanel, which reads the selection back from it. syncRecorder
// runs as well because the Use Last Title button depends on whether the library is empty.
void VoiceTrackSheet::refreshList()
{
    const QList<VoiceTrackItem> visible = visibleTracks();
    // Resolved against the new list, since the model still holds the old one at this point.
    const auto current = selectedTrackIn(visible);
    m_model->setTracks(visible, current ? std::optional<QUuid>(current->id) : std::nullopt, m_previewingTrackID);
    const auto& items = m_services.manager->items();
    m_subtitle->setText(QStringLiteral("%1 saved · search, trim, preview, and place breaks into the log").arg(items.size()));
    // With a search that matches 3 of 12 takes, this shows 3 against 12 saved.
    m_counts->setText(QStringLiteral("%1 shown    %2 saved").arg(visible.size()).arg(items.size()));
    m_listStack->setCurrentIndex(visible.isEmpty() ? 0 : 1);
    const bool searching = !m_searchText.isEmpty();
    m_emptyTitle->setText(searching ? QStringLiteral("No matching voice tracks") : QStringLiteral("No voice tracks yet"));
    // Drawn at the sheet's device pixel ratio so that the symbol stays sharp on scaled screens.
    m_emptySymbol->setPixmap(SymbolIcons::pixmap(searching ? QStringLiteral("magnifyingglass") : QStringLiteral("mic.badge.plus"),
        QSize(34, 34), QColor(150, 150, 150, 140), devicePixelRatioF()));
    m_emptyMessage->setText(searching ? QStringLiteral("Try a different title or date.")
                                      : QStringLiteral("Record a break on the left and it will appear here."));
    // The card shows the first library entry whatever the search and order. With an empty library
    // it is hidden, as first() would have nothing to return.
    m_latestCard->setVisible(!items.isEmpty());
    if (!items.isEmpty()) {
        m_latestTitle->setText(items.first().title);
        m_latestDetail->setText(formatDuration(items.first().trimmedLengthSeconds()) + QStringLiteral(" \u00B7 ")
            + dateText(items.first()));
    }
    syncPanel();
    syncRecorder();
}

void VoiceTrackSheet::syncPanel()
{
    const auto track = selectedTrack();
    m_panelStack->setCurrentIndex(track ? 1 : 0);
    // The labels keep their old text in this case, out of sight behind the placeholder page.
    if (!track) {
        return;
    }
    m_panelTitle->setText(track->title);
    m_panelLength->setText(QStringLiteral("LENGTH\n") + formatDuration(track->trimmedLengthSeconds()));
    m_panelRaw->setText(QStringLiteral("RAW\n") + formatDuration(track->durationSeconds));
    // A trim at either end is enough to show the line. A take cut by 2 seconds at the start and 5
    // at the end reads "Trim: 0:02 off start, 0:05 off end".
    const bool trimmed = track->trimStartSeconds > 0 || track->trimEndSeconds > 0;
    m_panelTrim->setVisible(trimmed);
    m_panelTrim->setText(QStringLiteral("Trim: %1 off start, %2 off end")
                             .arg(formatDuration(track->trimStartSeconds), formatDuration(track->trimEndSeconds)));
    // Tests for this take and not just for a running preview: with another take playing, the
    // button offers Preview, and pressing it switches over.
    const bool previewing = m_previewingTrackID == track->id;
    m_panelPreview->setText(previewing ? QStringLiteral("Stop Preview") : QStringLiteral("Preview"));
    m_panelPreview->setIcon(SymbolIcons::icon(previewing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), kSheetSecondaryTextColor));
}

// Sets the recorder controls from the present state of the services and remembers nothing between
// calls, so the order in which their signals arrive does not matter. Without a recorder it shows
// READY, an empty status and a hidden live row.
void VoiceTrackSheet::syncRecorder()
{
    const bool recording = m_services.recorder && m_services.recorder->isRecording();
    const QColor color = badgeColor();
    m_badge->setText(badgeText());
    m_badge->setStyleSheet(QStringLiteral("color: %1; background: rgba(%2,%3,%4,31); border-radius: 9px; padding: 5px 10px;"
                                          " font-size: 10px; font-weight: bold; letter-spacing: 1px;")
                               .arg(color.name())
                               .arg(color.red())
                               .arg(color.green())
                               .arg(color.blue()));
    m_status->setText(m_services.recorder ? m_services.recorder->statusText() : QString());
    m_hint->setText(recorderHint());
    m_liveRow->setVisible(recording);
    m_liveDuration->setText(formatDuration(m_services.recorder ? m_services.recorder->recordingDuration() : 0));
    // An ampersand in button text normally marks a shortcut key, so the stop label goes through
    // shownAsWritten.
    m_recordButton->setText(recording ? shownAsWritten(QStringLiteral("Stop & Save")) : QStringLiteral("Start Recording"));
    m_recordButton->setIcon(SymbolIcons::icon(recording ? QStringLiteral("stop.circle.fill") : QStringLiteral("record.circle"),
        recording ? kRed : kBlue));
    // While recording, the button means stop, so it stays enabled even if audio input is switched
    // off or permission is lost in the meantime. With canStartRecording alone the user could not
    // end such a recording from here.
    m_recordButton->setEnabled(recording || canStartRecording());
    m_lastTitleButton->setEnabled(canUseLastTitle());
}

} // namespace kestovane
