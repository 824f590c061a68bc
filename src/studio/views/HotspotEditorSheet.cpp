/*
 * Builds the editing dialog for one hotspot and plays its trimmed clip. Handlers on the widgets
 * write into m_state, and refresh copies the state back into the widgets; m_refreshing keeps the
 * sliders from treating that copy as a move by the user. The waveform arrives through a callback
 * guarded by m_alive, and the length it brings makes trimming and playing possible. An audition is
 * a player plus a timer, set up in startPreview and ended together in stopPreview, with each tick
 * moving the playhead in m_state. refresh reaches into the whole body, so the body must be built
 * before it first runs.
 */
#include "studio/views/HotspotEditorSheet.h"

#include "analysis/AudioAnalysisRequests.h"
#include "platform/audio/MediaPlayer.h"
#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/ModuleHelpers.h"
#include "platform/views/ClipTimeText.h"
#include "platform/views/ColorWellButton.h"
#include "platform/views/KeyInterceptors.h"
#include "platform/views/NamedColor.h"
#include "platform/views/ReadoutCard.h"
#include "platform/views/SheetChrome.h"
#include "platform/views/SliderHeader.h"
#include "platform/views/StyleSheetColor.h"
#include "platform/views/SwitchToggle.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TextEntryFocus.h"
#include "platform/views/TypeScale.h"
#include "studio/HotspotManager.h"
#include "studio/views/HotspotWaveformPanel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestovane {

namespace {
constexpr double previewTickSeconds = 1.0 / 60.0;
constexpr int waveformResolution = 1400;

// The range is set before the caller connects valueChanged, and that order matters: a minimum of 1
// moves the slider's initial 0 to 1, which would otherwise be written into the draft as 0.1 s.
QSlider* makeSlider(int minimum, int maximum, QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setSingleStep(1);
    return slider;
}

// Converts seconds to the slider's steps of a tenth. Rounding picks the nearest step, so 0.26 s
// gives 3 where plain truncation would give 2.
int tenths(double seconds)
{
    return int(std::lround(seconds * 10));
}
} // namespace

HotspotEditorSheet::HotspotEditorSheet(HotspotManager& manager, const HotspotSlot& pad, QWidget* parent, Clock& clock)
    : QDialog(parent), m_manager(manager), m_clock(clock), m_state(pad)
{
    QVBoxLayout* column = beginSheet(*this, QStringLiteral("Edit Hotspot"), QSize(620, 600), QSize(660, 680), makeHeader());
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(makeBody());
    scroll->widget()->installEventFilter(this);
    column->addWidget(scroll, 1);

    m_spaceKeys = new SpaceKeyInterceptor(this);
    m_spaceKeys->onSpace = [this] { togglePreview(); };
    // Space goes through togglePreview directly, so it works even while the Play button is
    // disabled; startPreview has to refuse a clip that cannot be played.
    m_spaceKeys->setWindow(this);
    // "Stop All Audio" reaches the audition too: it sounds on the wall's output, over air.
    connect(&m_manager, &HotspotManager::allStopped, this, [this] {
        if (isPreviewPlaying()) {
            stopPreview(true);
            refresh();
        }
    });

    // No waveform is known yet, so appear sets both working trims to 0; the stored trims stay in
    // the draft until the analysis arrives. loadWaveform comes before refresh so that the loading
    // mark already shows in the first refresh.
    m_state.appear();
    loadWaveform();
    refresh();
    // Queued so that it runs from the event loop after the constructor has returned, by which time
    // showing the dialog may have put the focus into the title field.
    QMetaObject::invokeMethod(this, [this] { endTitleEditing(); }, Qt::QueuedConnection);
}

// Clears the flag and ends the audition while the members it uses still exist. The sheet may be
// destroyed without done having run, so this cannot be left to done alone.
HotspotEditorSheet::~HotspotEditorSheet()
{
    *m_alive = false;
    stopPreview(false);
}

// ---- Layout ------------------------------------------------------------------------------------

QWidget* HotspotEditorSheet::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 18, 18, 18);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(TypeScale::label(QStringLiteral("Edit Hotspot"), TextStyle{22, QFont::DemiBold}, header));
    m_subtitle = TypeScale::label(subtitleText(), TypeScale::caption, namedColor(NamedColor::secondaryLabel), header);
    m_subtitle->setWordWrap(false);
    titles->addWidget(m_subtitle);
    row->addLayout(titles, 1);
    m_doneButton = new QPushButton(QStringLiteral("Done"), header);
    // As the default button, Done answers Return. The other push buttons made here turn
    // autoDefault off, because an autoDefault button in a dialog takes over as default when it
    // gets the focus.
    m_doneButton->setDefault(true);
    m_doneButton->setAutoDefault(true);
    connect(m_doneButton, &QPushButton::clicked, this, &HotspotEditorSheet::saveAndDismiss);
    row->addWidget(m_doneButton, 0, Qt::AlignTop);
    return header;
}

// Builds the scrolling part from top to bottom and connects each control to the draft. Values
// shown by sliders, headers and cards are left to refresh; the title, the right-click choice and
// the end fade switch get their starting value here, as refresh does not set them.
QWidget* HotspotEditorSheet::makeBody()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(18);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m_titleField = new QLineEdit(m_state.draft.title, body);
    m_titleField->setPlaceholderText(QStringLiteral("Title"));
    // textEdited fires for typing only, not for setText, so setting the field from code does not
    // change the draft.
    connect(m_titleField, &QLineEdit::textEdited, this, [this](const QString& text) { m_state.draft.title = text; });
    m_colorWell = new ColorWellButton(QStringLiteral("Color"), body);
    connect(m_colorWell, &ColorWellButton::colorChosen, this, [this](const QColor& color) {
        // A colour that has no hex form is ignored and the draft keeps its former one.
        if (const std::optional<QString> hex = hexString(color)) {
            m_state.draft.colorHex = *hex;
            refresh();
        }
    });
    titleRow->addWidget(m_titleField, 1);
    titleRow->addWidget(m_colorWell);
    column->addLayout(titleRow);

    auto* pickerRow = new QHBoxLayout;
    pickerRow->addWidget(TypeScale::label(QStringLiteral("Right Click"), TypeScale::body, body));
    // A button group is exclusive by default, so checking one choice unchecks the other.
    auto* group = new QButtonGroup(body);
    m_stopChoice = new QPushButton(HotspotSlot::label(HotspotSlot::SecondaryAction::stop), body);
    m_fadeOutChoice = new QPushButton(HotspotSlot::label(HotspotSlot::SecondaryAction::fadeOut), body);
    for (QPushButton* choice : {m_stopChoice, m_fadeOutChoice}) {
        choice->setCheckable(true);
        choice->setAutoDefault(false);
        choice->setStyleSheet(QStringLiteral("QPushButton:checked { background: %1; }")
                                  .arg(styleSheetColor(namedColor(NamedColor::accent, 0.55))));
        group->addButton(choice);
        pickerRow->addWidget(choice);
    }
    (m_state.draft.secondaryAction == HotspotSlot::SecondaryAction::stop ? m_stopChoice : m_fadeOutChoice)->setChecked(true);
    // Listening to one button covers both, since the group unchecks Stop when Fade Out is chosen.
    // The connection follows the initial setChecked, so opening the sheet does not write to the
    // draft.
    connect(m_stopChoice, &QAbstractButton::toggled, this, [this](bool on) {
        m_state.draft.secondaryAction = on ? HotspotSlot::SecondaryAction::stop : HotspotSlot::SecondaryAction::fadeOut;
    });
    pickerRow->addStretch(1);
    column->addLayout(pickerRow);

    auto* volume = new QVBoxLayout;
    volume->setSpacing(8);
    m_volumeHeader = new SliderHeader(QStringLiteral("Volume"), QStringLiteral("%.0f%%"), 1.0, body);
    // The upper end of 125 matches the limit that clampDraftValues puts on the volume.
    m_volumeSlider = makeSlider(0, 125, body);
    connect(m_volumeSlider, &QSlider::valueChanged, this, [this](int value) {
        // refresh sets this slider to the truncated volume. Without the guard a stored 87.5 would
        // come back as 87 and overwrite the draft merely by being shown.
        if (m_refreshing)
            return;
        m_state.draft.volume = value;
        clampAndRefresh();
    });
    volume->addWidget(m_volumeHeader);
    volume->addWidget(m_volumeSlider);
    column->addLayout(volume);

    column->addWidget(makeClipEditorCard());

    auto* trimRow = new QHBoxLayout;
    trimRow->setSpacing(12);
    m_introCard = new ReadoutCard(QStringLiteral("Intro Trim"), namedColor(NamedColor::orange), body);
    m_outroCard = new ReadoutCard(QStringLiteral("Outro Trim"), namedColor(NamedColor::green), body);
    m_clipLengthCard = new ReadoutCard(QStringLiteral("Clip Length"), tintColor(), body);
    for (ReadoutCard* card : {m_introCard, m_outroCard, m_clipLengthCard})
        trimRow->addWidget(card);
    trimRow->addStretch(1);
    column->addLayout(trimRow);

    column->addWidget(makeEndFadeSection());

    auto* fadeOut = new QVBoxLayout;
    fadeOut->setSpacing(8);
    m_fadeOutHeader = new SliderHeader(QStringLiteral("Right Click Fade"), QStringLiteral("%.1fs"), 1.0, body);
    // Steps are tenths of a second, so 1 to 80 stands for 0.1 to 8.0 s. A longer stored fade shows
    // the slider at its end but stays in the draft until the user moves it.
    m_fadeOutSlider = makeSlider(1, 80, body);
    connect(m_fadeOutSlider, &QSlider::valueChanged, this, [this](int value) {
        if (m_refreshing)
            return;
        m_state.draft.fadeOutSeconds = value / 10.0;
        clampAndRefresh();
    });
    fadeOut->addWidget(m_fadeOutHeader);
    fadeOut->addWidget(m_fadeOutSlider);
    column->addLayout(fadeOut);
    column->addStretch(1);
    return body;
}

// Builds the card with the waveform, the trim readouts and the audition buttons. The panel reports
// its changes through the three actions below, and each of them ends in refresh so that the cards
// outside this one follow too.
QWidget* HotspotEditorSheet::makeClipEditorCard()
{
    m_card = new QFrame;
    m_card->setObjectName("clipEditorCard");
    m_card->setStyleSheet(QStringLiteral("#clipEditorCard { background: %1; border-radius: 14px; }")
                              .arg(styleSheetColor(namedColor(NamedColor::controlBackground))));
    m_card->setMaximumWidth(540);
    // The sheet filters the card's events as well as the body's, so that a press on either ends
    // title editing.
    m_card->installEventFilter(this);
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(TypeScale::label(QStringLiteral("Clip Editor"), TypeScale::headline, m_card));
    m_cardCaption = TypeScale::label(cardCaptionText(), TypeScale::caption, namedColor(NamedColor::secondaryLabel), m_card);
    titles->addWidget(m_cardCaption);
    header->addLayout(titles, 1);
    m_spinner = TypeScale::label(QStringLiteral("…"), TypeScale::caption, namedColor(NamedColor::secondaryLabel), m_card);
    header->addWidget(m_spinner, 0, Qt::AlignTop);
    column->addLayout(header);

    auto* waveformBlock = new QVBoxLayout;
    waveformBlock->setSpacing(12);
    HotspotWaveformPanel::Actions actions;
    // A trim change leaves a running audition alone; the next tick hands the player the new clip
    // end.
    actions.onTrimChanged = [this] { refresh(); };
    actions.onTrimDragEnded = [this] {
        // Once the handle is let go, the audition stops and the playhead returns to the start of
        // the clip just set.
        stopPreview(true);
        refresh();
    };
    actions.onPlayheadMoved = [this] {
        // The position is taken from m_state.previewTime, and a running player jumps there. With
        // no audition only the playhead moves, and the next one starts from it.
        if (m_previewPlayer)
            m_previewPlayer->seek(m_state.previewTime);
        refresh();
    };
    m_panel = new HotspotWaveformPanel(m_state, std::move(actions), m_card);
    waveformBlock->addWidget(m_panel);
    auto* readouts = new QHBoxLayout;
    readouts->setSpacing(12);
    m_startCard = new ReadoutCard(QStringLiteral("Start"), namedColor(NamedColor::orange), m_card);
    m_endCard = new ReadoutCard(QStringLiteral("End"), namedColor(NamedColor::green), m_card);
    m_lengthCard = new ReadoutCard(QStringLiteral("Length"), tintColor(), m_card);
    for (ReadoutCard* card : {m_startCard, m_endCard, m_lengthCard})
        readouts->addWidget(card);
    readouts->addStretch(1);
    waveformBlock->addLayout(readouts);
    column->addLayout(waveformBlock);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_playButton = new QPushButton(QStringLiteral("Play"), m_card);
    m_playButton->setMinimumWidth(84);
    m_playButton->setAutoDefault(false);
    connect(m_playButton, &QPushButton::clicked, this, &HotspotEditorSheet::togglePreview);
    m_resetButton = new QPushButton(QStringLiteral("Reset Trim"), m_card);
    m_resetButton->setAutoDefault(false);
    connect(m_resetButton, &QPushButton::clicked, this, &HotspotEditorSheet::resetTrim);
    m_timeReadout = TypeScale::label(QString(), TypeScale::caption.digits(), namedColor(NamedColor::secondaryLabel), m_card);
    buttons->addWidget(m_playButton);
    buttons->addWidget(m_resetButton);
    buttons->addStretch(1);
    buttons->addWidget(m_timeReadout);
    column->addLayout(buttons);
    return m_card;
}

// Builds the switch and, below it, the row that refresh shows only while the switch is on. The row
// holds both a slider and a plain track, of which refresh shows one at a time.
QWidget* HotspotEditorSheet::makeEndFadeSection()
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* switchRow = new QHBoxLayout;
    m_endFadeSwitch = new SwitchToggle(section);
    m_endFadeSwitch->setAccessibleName(QStringLiteral("Fade at end of clip"));
    m_endFadeSwitch->setChecked(m_state.draft.endFadeEnabled);
    connect(m_endFadeSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        m_state.draft.endFadeEnabled = on;
        refresh();
    });
    switchRow->addWidget(m_endFadeSwitch);
    switchRow->addWidget(TypeScale::label(QStringLiteral("Fade at end of clip"), TypeScale::body, section));
    switchRow->addStretch(1);
    column->addLayout(switchRow);

    m_endFadeRow = new QWidget(section);
    auto* row = new QVBoxLayout(m_endFadeRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_endFadeHeader = new SliderHeader(QStringLiteral("End Fade Duration"), QStringLiteral("%.1fs"), 1.0, m_endFadeRow);
    // 100 steps stand for 10.0 s, the most that endFadeSliderUpperBound allows; refresh narrows
    // the range to the trimmed clip.
    m_endFadeSlider = makeSlider(1, 100, m_endFadeRow);
    connect(m_endFadeSlider, &QSlider::valueChanged, this, [this](int value) {
        if (m_refreshing)
            return;
        m_state.draft.endFadeSeconds = value / 10.0;
        clampAndRefresh();
    });
    // Stands in for the slider when the clip leaves no choice of duration.
    m_endFadeTrack = new QFrame(m_endFadeRow);
    m_endFadeTrack->setObjectName("endFadeTrack");
    m_endFadeTrack->setAccessibleName(QStringLiteral("End Fade Duration"));
    m_endFadeTrack->setFixedHeight(6);
    row->addWidget(m_endFadeHeader);
    row->addWidget(m_endFadeSlider);
    row->addWidget(m_endFadeTrack);
    column->addWidget(m_endFadeRow);
    return section;
}

// ---- State to view -----------------------------------------------------------------------------

QColor HotspotEditorSheet::tintColor() const
{
    // A draft colour that cannot be read as hex falls back to the accent colour, so callers get a
    // usable tint in either case.
    return colorFromHex(m_state.draft.colorHex).value_or(namedColor(NamedColor::accent));
}

QString HotspotEditorSheet::subtitleText() const
{
    if (!m_state.draft.hasAudio())
        return QStringLiteral("No audio assigned");
    return m_state.draft.itemTitle.value_or(QString());
}

QString HotspotEditorSheet::cardCaptionText() const
{
    return m_state.draft.hasAudio() ? QStringLiteral("Trim the start and end, then audition the clipped result.")
                                    : QStringLiteral("Drop audio into this hotspot before editing.");
}

// Shows the clip length alone at rest and elapsed time before the length during an audition. The
// player's existence decides which, so stopPreview must have run before the text returns to the
// short form.
QString HotspotEditorSheet::timeReadoutText() const
{
    const QString length = formatClipTime(m_state.clipDuration());
    if (!isPreviewPlaying())
        return length;
    return formatClipTime(m_state.previewElapsedSeconds(m_state.previewTime)) + QStringLiteral(" / ") + length;
}

QString HotspotEditorSheet::volumeText() const
{
    return m_state.volumeText();
}

QString HotspotEditorSheet::fadeOutText() const
{
    // Read from the header, so it is the text from the last refresh and not necessarily the
    // draft's present value.
    return m_fadeOutHeader->valueText();
}

// Finds a card by its label. The argument is upper-cased for the comparison, so "Intro Trim" is
// looked up as "INTRO TRIM"; a label that no card has gives an empty string.
QString HotspotEditorSheet::readout(const QString& label) const
{
    for (const ReadoutCard* card : {m_startCard, m_endCard, m_lengthCard, m_introCard, m_outroCard, m_clipLengthCard}) {
        if (card->labelText() == label.toUpper())
            return card->valueText();
    }
    return {};
}

// Used by the sliders, whose new value may break a limit: the clamp comes first so that refresh
// shows the corrected draft.
void HotspotEditorSheet::clampAndRefresh()
{
    m_state.clampDraftValues();
    refresh();
}

// Copies the whole state into the widgets, and must follow a change to m_state for it to be seen.
// It never clamps or changes the state itself. The flag stays set from the first line to the last,
// because setValue and setRange can both emit valueChanged.
void HotspotEditorSheet::refresh()
{
    m_refreshing = true;
    const QColor tint = tintColor();
    m_colorWell->setColor(tint);
    // Truncated like volumeText, so 87.9 reads 87 in the header, on the slider and in the text.
    m_volumeHeader->setValue(std::trunc(m_state.draft.volume));
    m_volumeSlider->setValue(int(std::trunc(m_state.draft.volume)));
    m_fadeOutHeader->setValue(m_state.draft.fadeOutSeconds);
    m_fadeOutSlider->setValue(tenths(m_state.draft.fadeOutSeconds));

    m_spinner->setVisible(m_state.isLoadingAnalysis);
    m_panel->refresh();
    const bool known = m_state.waveform.has_value();
    m_startCard->setValue(formatClipTime(known ? m_state.clipStartSeconds() : 0));
    m_endCard->setValue(formatClipTime(known ? m_state.clipEndSeconds() : 0));
    m_lengthCard->setValue(formatClipTime(m_state.trimmedDuration()));
    m_lengthCard->setColor(tint);
    m_introCard->setValue(formatClipTime(m_state.leftTrimSeconds));
    m_outroCard->setValue(formatClipTime(m_state.rightTrimSeconds));
    m_clipLengthCard->setValue(formatClipTime(m_state.trimmedDuration()));
    m_clipLengthCard->setColor(tint);

    m_playButton->setText(isPreviewPlaying() ? QStringLiteral("Stop") : QStringLiteral("Play"));
    m_playButton->setIcon(SymbolIcons::icon(isPreviewPlaying() ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
        namedColor(NamedColor::primaryLabel)));
    m_playButton->setEnabled(m_state.canEditClip());
    m_resetButton->setEnabled(m_state.canEditClip());
    m_timeReadout->setText(timeReadoutText());

    m_endFadeRow->setVisible(m_state.draft.endFadeEnabled);
    m_endFadeHeader->setValue(m_state.draft.endFadeSeconds);
    const double upper = m_state.endFadeSliderUpperBound();
    // At the floor of 0.1 s the slider would have the single position 1, so the plain track takes
    // its place. This is also the case before a waveform is known. The tiny margin absorbs
    // floating-point error.
    const bool hasRange = upper > 0.1 + 1e-9;
    m_endFadeSlider->setVisible(hasRange);
    m_endFadeTrack->setVisible(!hasRange);
    // The range has to be set before the value, since QSlider limits a value to its current range.
    // With 3.2 s left after trimming, the slider runs from 1 to 32.
    m_endFadeSlider->setRange(1, tenths(upper));
    m_endFadeSlider->setValue(tenths(m_state.draft.endFadeSeconds));
    QColor trackTint = tint;
    trackTint.setAlphaF(0.45f);
    // Two stops lying almost together at a tenth of the width make a hard edge: tint to the left,
    // grey to the right.
    m_endFadeTrack->setStyleSheet(QStringLiteral("#endFadeTrack { border-radius: 3px; background: qlineargradient("
                                                 "x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:0.1 %1, stop:0.1001 %2, stop:1 %2); }")
                                      .arg(styleSheetColor(trackTint), styleSheetColor(namedColor(NamedColor::secondaryLabel, 0.18))));
    m_endFadeTrack->setAccessibleDescription(HotspotEditorState::secondsText(m_state.draft.endFadeSeconds));
    m_refreshing = false;
}

// ---- Waveform ----------------------------------------------------------------------------------

void HotspotEditorSheet::loadWaveform()
{
    // Without a file there is nothing to analyse, so the loading mark stays off and the clip stays
    // uneditable.
    if (!m_state.draft.url)
        return;
    m_state.isLoadingAnalysis = true;
    // The callback holds the flag weakly. It finds it expired once the sheet is destroyed, or
    // false once the sheet has closed but still exists; either way it returns before touching any
    // member.
    std::weak_ptr<bool> alive = m_alive;
    loadAudioAnalysis(*m_state.draft.url, waveformResolution, AnalysisPriority::utility,
        [this, alive](std::optional<AudioAnalysis> analysis) {
            if (alive.expired() || !*alive.lock())
                return; // the sheet closed meanwhile
            applyWaveformAnalysis(analysis);
        });
}

// An empty analysis means loading failed: the state ends up without a waveform, and refresh then
// disables Play and Reset Trim.
void HotspotEditorSheet::applyWaveformAnalysis(const std::optional<AudioAnalysis>& analysis)
{
    m_state.applyWaveformAnalysis(analysis);
    refresh();
}

void HotspotEditorSheet::resetTrim()
{
    // The trims are reset before the stop so that the playhead goes to the new start, 0. The other
    // way round, a clip that began at 5 s would leave it at 5, which is still inside the full
    // length.
    m_state.resetTrim();
    stopPreview(true);
    refresh();
}

// ---- Audition ----------------------------------------------------------------------------------

void HotspotEditorSheet::togglePreview()
{
    if (isPreviewPlaying())
        stopPreview(true);
    else
        startPreview();
    refresh();
}

// Needs a draft with a url, which startPreview has checked before any failure can arise. The
// audition ends with the playhead at the start of the clip.
void HotspotEditorSheet::reportPreviewFailure(const QString& error)
{
    printDiagnosticLine(QStringLiteral("Hotspots: Editor preview failed for ") + m_state.draft.url->toString()
        + QStringLiteral(": ") + error);
    stopPreview(true);
    refresh();
}

void HotspotEditorSheet::startPreview()
{
    // Without a waveform start and end are both 0, so this also stops a press of Space before the
    // length is known.
    if (!m_state.draft.url || m_state.clipStartSeconds() >= m_state.clipEndSeconds())
        return;
    // Ends any earlier audition but keeps the playhead, from which previewStartSeconds may resume.
    stopPreview(false);
    const QUrl url = *m_state.draft.url;
    if (!url.isLocalFile() || !QFileInfo(url.toLocalFile()).isFile()) {
        reportPreviewFailure(QStringLiteral("The file “%1” couldn’t be opened because there is no such file.").arg(url.fileName()));
        return;
    }
    auto player = std::make_unique<MediaPlayer>();
    player->setOutput(&m_manager.graph());
    player->replaceCurrentItem(url);
    const MediaPlayer* failing = player.get();
    connect(player.get(), &MediaPlayer::statusChanged, this, [this, failing](MediaPlayer::Status status) {
        if (status != MediaPlayer::Status::failed)
            return;
        // Reported after the player's own signal has returned, since the report deletes it.
        QMetaObject::invokeMethod(this, [this, failing] {
            // The pointer is only compared, never followed: by the time this runs, the audition
            // may have been stopped or replaced, and then the old failure is dropped.
            if (m_previewPlayer.get() == failing)
                reportPreviewFailure(m_previewPlayer->errorText());
        }, Qt::QueuedConnection);
    });
    // The player gets its end, position and volume before it plays, so that it does not begin
    // outside the clip or at the wrong level.
    const double start = m_state.previewStartSeconds();
    player->setPlaybackEndTime(m_state.clipEndSeconds());
    player->seek(start);
    player->setVolume(m_state.draft.gain());
    m_state.previewTime = start;
    m_previewPlayer = std::move(player);
    m_previewPlayer->play();
    m_previewTimer = m_clock.every(previewTickSeconds, [this] { handlePreviewTick(); }, this);
}

void HotspotEditorSheet::handlePreviewTick()
{
    if (!m_previewPlayer) {
        stopPreview(true);
        refresh();
        return;
    }
    const double clipEnd = m_state.clipEndSeconds();
    // Set again on each tick because the end trim can be dragged while the clip plays.
    m_previewPlayer->setPlaybackEndTime(clipEnd);
    const double current = m_previewPlayer->currentTime();
    // Dragging the start trim past the playing position would leave the playhead before the clip,
    // so it is held at the start.
    m_state.previewTime = std::max(m_state.clipStartSeconds(), current);
    // The audition ends at the clip's end, with a small tolerance for rounding, or when the player
    // has stopped by itself.
    if (current >= clipEnd - 1e-9 || m_previewPlayer->rate() == 0) {
        stopPreview(true);
        refresh();
        return;
    }
    // No gain means that the fade has not begun or is off, and the volume is left as it is.
    if (const std::optional<float> gain = m_state.endFadeGain(current))
        m_previewPlayer->setVolume(*gain);
    // Sixty times a second only the playhead and its readout move.
    m_panel->refresh();
    m_timeReadout->setText(timeReadoutText());
}

// May be called at any time, also with nothing playing, and a second call does no harm. Dropping
// the player is what makes isPreviewPlaying false. The widgets are not updated here, so callers
// that keep the sheet open must refresh.
void HotspotEditorSheet::stopPreview(bool resetPlayhead)
{
    if (m_previewTimer != kNoTimer) {
        m_clock.cancel(m_previewTimer);
        m_previewTimer = kNoTimer;
    }
    if (m_previewPlayer) {
        m_previewPlayer->pause();
        m_previewPlayer.reset();
    }
    m_state.settlePlayheadAfterStop(resetPlayhead);
}

// ---- Closing and keys --------------------------------------------------------------------------

void HotspotEditorSheet::saveAndDismiss()
{
    stopPreview(false);
    // savedCopy clamps the draft once more and, if no waveform was loaded, keeps the stored trims.
    // accept then leads to done, where stopping again has no effect.
    m_manager.updateSlot(m_state.savedCopy());
    accept();
}

// QDialog sends both accept and reject through here, so Escape stops the audition as Done does.
// Clearing the flag makes an analysis that arrives later be ignored even if the dialog object
// lives on.
void HotspotEditorSheet::done(int result)
{
    stopPreview(false);
    *m_alive = false;
    QDialog::done(result);
}

void HotspotEditorSheet::endTitleEditing()
{
    // The focus widget belongs to the whole application, so the window is checked to avoid taking
    // the focus from a text field elsewhere.
    if (isTextEntryFocus(QApplication::focusWidget()) && QApplication::focusWidget()->window() == this)
        QApplication::focusWidget()->clearFocus();
}

bool HotspotEditorSheet::eventFilter(QObject* watched, QEvent* event)
{
    // A press on the card or on empty space of the sheet ends title editing.
    if (event->type() == QEvent::MouseButtonPress)
        endTitleEditing();
    // The press is not swallowed by ending the edit; the base class decides what happens to it.
    return QDialog::eventFilter(watched, event);
}

} // namespace kestovane
