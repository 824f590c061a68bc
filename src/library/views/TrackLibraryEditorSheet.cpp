/*
 * Builds the window-modal dialog that edits a track and keeps its widgets in step with the
 * TrackLibraryEditorModel it creates. Steps on the time fields, the intro check box, the buttons
 * and the Space key call the model, whose changed signal runs sync, which writes the model's state
 * back to the widgets. The four text fields instead write straight into the model's strings. The
 * first show requests the analysis, and its answer also reaches the widgets through the model.
 * Save takes the edits from the model and hands them to the applyEdits service; hiding the sheet
 * ends the audition.
 */
#include "library/views/TrackLibraryEditorSheet.h"

#include "analysis/AudioAnalysisRequests.h"
#include "library/views/ArtworkCell.h"
#include "library/views/EditorTimeField.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "platform/views/ClipTimeText.h"
#include "platform/views/TimeReadoutPill.h"
#include "library/views/TrackTrimWaveformEditor.h"
#include "platform/views/KeyInterceptors.h"
#include "platform/views/NamedColor.h"
#include "platform/views/ShownAsWritten.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TextEntryFocus.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestovane {
namespace {

// Shared by the header, the scrolled sections and the footer, so that their edges line up.
constexpr int kInset = 18;

QFrame* makeEditorDivider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    // A frame without a shape draws nothing itself; the line is visible only because Qt fills it
    // with the palette's Window colour.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, namedColor(NamedColor::tertiaryLabel, 0.5));
    line->setPalette(palette);
    return line;
}

// A rounded panel on the control background.
class ControlPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Only the rounded path is filled, so the parent's background shows in the four corners.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(path, namedColor(NamedColor::controlBackground));
    }
};

QPushButton* makeBorderedButton(const QString& title, const QString& symbol, QWidget* parent)
{
    auto* button = new QPushButton(SymbolIcons::icon(symbol, namedColor(NamedColor::primaryLabel)), shownAsWritten(title), parent);
    // In a dialog a push button is auto-default unless told otherwise, and would take over Return
    // while it has the focus. Return is kept for Save.
    button->setAutoDefault(false);
    return button;
}

// The colours are read once and written into the style sheet as text, so a later change of colours
// reaches the button only through another call. HexArgb keeps the alpha of a colour, which the
// default format of name() would drop.
void makeProminent(QPushButton* button)
{
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 5px; "
                                         "padding: 5px 14px; }"
                                         "QPushButton:pressed { background: %3; }"
                                         "QPushButton:disabled { background: %4; color: %5; }")
                              .arg(namedColor(NamedColor::accent).name(QColor::HexArgb),
                                  namedColor(NamedColor::white).name(QColor::HexArgb),
                                  namedColor(NamedColor::accent).darker(120).name(QColor::HexArgb),
                                  namedColor(NamedColor::accent, 0.3).name(QColor::HexArgb),
                                  namedColor(NamedColor::white, 0.4).name(QColor::HexArgb)));
}

} // namespace

// The model is made from m_services.previewer, after services was moved into m_services. Members
// are initialised in the order the class declares them, not in the order of this list, so
// m_services must stay declared before m_model.
TrackLibraryEditorSheet::TrackLibraryEditorSheet(Song song, Services services, QWidget* parent)
    : QDialog(parent)
    , m_services(std::move(services))
    , m_model(new TrackLibraryEditorModel(std::move(song), m_services.previewer, this))
    , m_space(new SpaceKeyInterceptor(this))
{
    setWindowTitle(QStringLiteral("Edit Track"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kIdealWidth, kIdealHeight);
    // Clicking the sheet's background or clearing the initial focus leaves the keyboard here.
    setFocusPolicy(Qt::ClickFocus);
    // showEvent gives the interceptor this window and hideEvent takes it away again, so the key is
    // tied to the time the sheet is on screen.
    m_space->onSpace = [this] { m_model->togglePreview(); };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeHeader());
    column->addWidget(makeEditorDivider(this));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport. With the horizontal bar switched off, anything
    // wider could not be scrolled into view.
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(kInset, kInset, kInset, kInset);
    sections->setSpacing(18);
    sections->addWidget(makeMetadataGrid());
    sections->addWidget(makeWaveformSection());
    sections->addWidget(makeTrimAndIntroSection());
    // Takes up spare height, so the sections stay together at the top of a tall window.
    sections->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    column->addWidget(makeEditorDivider(this));
    column->addWidget(makeFooter());

    // Must come after all the make functions, because sync uses widgets from each of them. The
    // call by hand fills the widgets for the first time, without waiting for a change in the
    // model.
    connect(m_model, &TrackLibraryEditorModel::changed, this, &TrackLibraryEditorSheet::sync);
    sync();
}

// The model's song is const, so the artwork and the titles are set once here. The file name starts
// empty and is filled by elideFileName once the sheet is shown, and the intro readout is filled by
// sync.
QWidget* TrackLibraryEditorSheet::makeHeader()
{
    const Song& song = m_model->song();
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(12);

    m_artwork = new ArtworkCell(52, header);
    m_artwork->setArtwork(song.albumArt, song.albumArtPath, song.id.toString(QUuid::WithoutBraces).toUpper());
    row->addWidget(m_artwork);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(TypeScale::label(QStringLiteral("Edit Track"), TextStyle{22, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), header));
    m_fileName = TypeScale::label(QString(), TextStyle{11}, namedColor(NamedColor::secondaryLabel), header);
    // The width of the text is left out of the layout. A long name therefore cannot widen the
    // header, and the text that elideFileName fits to the label's width does not change that width
    // in turn.
    m_fileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titles->addWidget(m_fileName);
    row->addLayout(titles, 1);

    auto* intro = new QVBoxLayout;
    intro->setSpacing(3);
    QLabel* introTitle = TypeScale::label(QStringLiteral("INTRO"), TextStyle{10, QFont::Bold}, namedColor(NamedColor::secondaryLabel), header);
    introTitle->setAlignment(Qt::AlignRight);
    intro->addWidget(introTitle);
    m_introReadout = new QLabel(header);
    const QFont readoutFont = TypeScale::font(TextStyle{26, QFont::Black}.digits());
    m_introReadout->setFont(readoutFont);
    m_introReadout->setAlignment(Qt::AlignRight);
    // Reserves room for a full time, so the titles beside it do not shift when the readout changes
    // between "--:--" and a time.
    m_introReadout->setMinimumWidth(QFontMetrics(readoutFont).horizontalAdvance(QStringLiteral("00:00.0")));
    intro->addWidget(m_introReadout);
    row->addLayout(intro);
    return header;
}

// Binds a text field to one of the model's strings. The connection keeps a reference to value, so
// the string must live as long as the field can change. The binding goes one way: sync does not
// write these texts back, so a string set elsewhere later would not appear in the field.
QLineEdit* TrackLibraryEditorSheet::addMetadataField(
    QGridLayout* grid, int row, int column, const QString& label, QString& value)
{
    auto* cell = new QVBoxLayout;
    cell->setSpacing(5);
    cell->addWidget(TypeScale::label(label, TextStyle{11, QFont::DemiBold}, namedColor(NamedColor::secondaryLabel), this));
    auto* field = new QLineEdit(value, this);
    field->setPlaceholderText(label);
    field->setClearButtonEnabled(false);
    cell->addWidget(field);
    grid->addLayout(cell, row, column);
    // Connected only after the field has its first text. The grid is built before the footer, so a
    // textChanged during construction would reach m_saveButton before it exists. Writing the
    // string emits no changed signal, which is why Save is updated here: a title reduced to spaces
    // disables it at once.
    connect(field, &QLineEdit::textChanged, this, [this, &value](const QString& text) {
        value = text;
        m_saveButton->setEnabled(m_model->canSave());
    });
    return field;
}

// Qt's default tab order follows creation order, so Tab goes through title, artist, album and
// genre in the order of these calls.
QWidget* TrackLibraryEditorSheet::makeMetadataGrid()
{
    auto* section = new QWidget(this);
    auto* grid = new QGridLayout(section);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    m_title = addMetadataField(grid, 0, 0, QStringLiteral("Title"), m_model->title);
    m_artist = addMetadataField(grid, 0, 1, QStringLiteral("Artist"), m_model->artist);
    m_album = addMetadataField(grid, 1, 0, QStringLiteral("Album"), m_model->albumName);
    m_genre = addMetadataField(grid, 1, 1, QStringLiteral("Genre"), m_model->genre);
    return section;
}

// The loading panel, the waveform editor and the failure panel are all built here and take the
// same place in the column; sync decides which one is visible.
QWidget* TrackLibraryEditorSheet::makeWaveformSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* titleRow = new QHBoxLayout;
    auto* icon = new QLabel(section);
    icon->setPixmap(SymbolIcons::pixmap(QStringLiteral("waveform"), QSize(15, 15), namedColor(NamedColor::primaryLabel),
        devicePixelRatioF()));
    titleRow->addWidget(icon);
    titleRow->addWidget(TypeScale::label(QStringLiteral("Waveform"), TextStyle{13, QFont::DemiBold}, namedColor(NamedColor::primaryLabel), section));
    titleRow->addStretch(1);
    m_previewButton = new QPushButton(section);
    m_previewButton->setAutoDefault(false);
    makeProminent(m_previewButton);
    connect(m_previewButton, &QPushButton::clicked, m_model, &TrackLibraryEditorModel::togglePreview);
    titleRow->addWidget(m_previewButton);
    column->addLayout(titleRow);

    m_loadingPanel = new ControlPanel(section);
    m_loadingPanel->setFixedHeight(108);
    auto* spinnerRow = new QHBoxLayout(m_loadingPanel);
    auto* spinner = new QProgressBar(m_loadingPanel);
    // An empty range turns the progress bar into a busy indicator, as no progress is reported
    // while the analysis runs.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 6);
    spinnerRow->addWidget(spinner, 0, Qt::AlignCenter);
    column->addWidget(m_loadingPanel);

    // The editor is handed the sheet's own model, so the strip, the time fields and the pills all
    // work on the same trims.
    m_waveformEditor = new TrackTrimWaveformEditor(*m_model, section);
    column->addWidget(m_waveformEditor);

    m_failurePanel = new ControlPanel(section);
    m_failurePanel->setMinimumHeight(96);
    auto* failureRow = new QHBoxLayout(m_failurePanel);
    failureRow->addWidget(TypeScale::label(QStringLiteral("Waveform could not be loaded for this file."), TextStyle{11}, namedColor(NamedColor::secondaryLabel), m_failurePanel),
        0, Qt::AlignCenter);
    column->addWidget(m_failurePanel);

    auto* readouts = new QHBoxLayout;
    readouts->setSpacing(10);
    m_startPill = new TimeReadoutPill(QStringLiteral("Start"), namedColor(NamedColor::orange), section);
    m_playheadPill = new TimeReadoutPill(QStringLiteral("Playhead"), namedColor(NamedColor::primaryLabel), section);
    m_endPill = new TimeReadoutPill(QStringLiteral("End"), namedColor(NamedColor::green), section);
    readouts->addWidget(m_startPill);
    readouts->addWidget(m_playheadPill);
    readouts->addWidget(m_endPill);
    readouts->addStretch(1);
    m_spaceHint = TypeScale::label(QString(), TextStyle{11}, namedColor(NamedColor::secondaryLabel), section);
    readouts->addWidget(m_spaceHint);
    column->addLayout(readouts);
    return section;
}

// A step on a field does not settle the value shown. It goes to the model's setter, the model
// normalises the trims and the intro point together, and sync then displays what came out, which
// may also move the other fields.
QWidget* TrackLibraryEditorSheet::makeTrimAndIntroSection()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* trimRow = new QHBoxLayout;
    trimRow->setSpacing(12);
    m_startField = new EditorTimeField(QStringLiteral("Start"), section);
    m_startField->onStep = [this](double value) { m_model->setTrimStart(value); };
    m_endTrimField = new EditorTimeField(QStringLiteral("End trim"), section);
    m_endTrimField->onStep = [this](double value) { m_model->setTrimEnd(value); };
    m_fullLength = makeBorderedButton(QStringLiteral("Full Length"), QStringLiteral("arrow.left.and.right"), section);
    connect(m_fullLength, &QPushButton::clicked, m_model, &TrackLibraryEditorModel::resetToFullLength);
    trimRow->addWidget(m_startField);
    trimRow->addWidget(m_endTrimField);
    trimRow->addWidget(m_fullLength, 0, Qt::AlignVCenter);
    trimRow->addStretch(1);
    column->addLayout(trimRow);

    auto* introRow = new QHBoxLayout;
    introRow->setSpacing(12);
    m_introCheck = new QCheckBox(QStringLiteral("Intro point"), section);
    // A focused check box takes Space to toggle itself. Without focus, a click on it leaves Space
    // to the preview.
    m_introCheck->setFocusPolicy(Qt::NoFocus);
    // toggled also fires when the box is set from code, so sync has to block it.
    connect(m_introCheck, &QCheckBox::toggled, m_model, &TrackLibraryEditorModel::setIntroEnabled);
    m_introField = new EditorTimeField(QStringLiteral("Vocal starts"), section);
    m_introField->onStep = [this](double value) { m_model->setIntroPoint(value); };
    m_clearIntro = makeBorderedButton(QStringLiteral("Clear Intro"), QStringLiteral("xmark.circle"), section);
    connect(m_clearIntro, &QPushButton::clicked, m_model, &TrackLibraryEditorModel::clearIntro);
    introRow->addWidget(m_introCheck, 0, Qt::AlignVCenter);
    introRow->addWidget(m_introField);
    introRow->addWidget(m_clearIntro, 0, Qt::AlignVCenter);
    introRow->addStretch(1);
    column->addLayout(introRow);
    return section;
}

QWidget* TrackLibraryEditorSheet::makeFooter()
{
    auto* footer = new QWidget(this);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), footer);
    m_cancelButton->setAutoDefault(false);
    // Cancelling needs no undo: the edits live in the model until save passes them on.
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    m_saveButton = new QPushButton(QStringLiteral("Save"), footer);
    // Return in a text field clicks the default button. While Save is disabled for lack of a
    // title, Return does nothing.
    m_saveButton->setDefault(true);
    makeProminent(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &TrackLibraryEditorSheet::save);
    row->addWidget(m_cancelButton);
    row->addStretch(1);
    row->addWidget(m_saveButton);
    return footer;
}

// The one place where the model's state is written to the widgets, apart from the text fields. It
// may run at any time after construction and must not call anything that changes the model, or it
// would start itself again.
void TrackLibraryEditorSheet::sync()
{
    TrackLibraryEditorModel& model = *m_model;
    // The ticker runs this 60 times a second while auditioning: palettes and icons are set only
    // when what they show changes.
    m_introReadout->setText(model.introReadout());
    if (m_shownIntroEnabled != model.introEnabled()) {
        m_shownIntroEnabled = model.introEnabled();
        TypeScale::setTextColor(m_introReadout, namedColor(model.introEnabled() ? NamedColor::accent : NamedColor::secondaryLabel));
    }

    const bool playing = model.isPreviewPlaying();
    // The button is built without text or icon, so m_shownPlaying must start out different from
    // the model's first state, or the first sync would leave the button blank.
    if (m_shownPlaying != playing) {
        m_shownPlaying = playing;
        m_previewButton->setText(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
        m_previewButton->setIcon(SymbolIcons::icon(playing ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
            namedColor(NamedColor::white)));
    }
    m_previewButton->setEnabled(model.waveform().has_value());

    const bool loaded = model.waveform().has_value();
    // Exactly one of the three is shown. With a waveform it is the editor, even if another load is
    // running; without one it is the loading panel during a load and the failure panel otherwise.
    m_loadingPanel->setVisible(model.isLoadingAnalysis() && !loaded);
    m_waveformEditor->setVisible(loaded);
    m_failurePanel->setVisible(!model.isLoadingAnalysis() && !loaded);

    m_startPill->setValue(formatClipTime(model.trimStart()));
    m_playheadPill->setValue(formatClipTime(model.playheadTime()));
    // The pill shows the end in file time, while the "End trim" field below shows the seconds cut
    // off. With 5 s trimmed from a 200 s file, the pill stands at 195 s and the field at 5 s.
    m_endPill->setValue(formatClipTime(model.effectiveEnd()));
    m_spaceHint->setText(playing ? QStringLiteral("Space stops preview") : QStringLiteral("Space previews from the playhead"));

    const auto startRange = model.trimStartRange();
    m_startField->display(model.trimStart(), startRange.lower, startRange.upper);
    const auto endRange = model.trimEndRange();
    m_endTrimField->display(model.trimEnd(), endRange.lower, endRange.upper);
    const auto introRange = model.introPointRange();
    m_introField->display(model.introPoint(), introRange.lower, introRange.upper);
    {
        // Without the blocker, setChecked would emit toggled, call setIntroEnabled and so change
        // the model from inside sync. The braces end the blocking right after the call, so the
        // user's clicks still get through.
        const QSignalBlocker blocker(m_introCheck);
        m_introCheck->setChecked(model.introEnabled());
    }
    m_introField->setEnabled(model.introEnabled());
    m_clearIntro->setEnabled(model.introEnabled());
    m_saveButton->setEnabled(model.canSave());
}

// Asks for the analysis from the service if one was given, else from the application's own loader,
// with the same handler for both. The handler must run on the main thread, since it touches the
// sheet and the model.
void TrackLibraryEditorSheet::loadAnalysis()
{
    // Comes before the request, so that a loader that answers at once is not followed by a begin
    // that puts the model back into loading.
    m_model->beginLoadingAnalysis();
    const QPointer<TrackLibraryEditorSheet> guarded(this);
    AnalysisHandler done = [guarded](std::optional<AudioAnalysis> analysis) {
        // The answer may arrive after the sheet was destroyed; the QPointer is null by then and
        // the result is dropped.
        if (!guarded) {
            return;
        }
        // A missing analysis is passed on as no waveform. This ends the loading state, and sync
        // then shows the failure panel.
        guarded->m_model->finishLoadingAnalysis(
            analysis ? std::optional<WaveformData>(std::move(analysis->waveform)) : std::nullopt);
    };
    const QUrl url = m_model->song().url;
    if (m_services.loadAnalysis) {
        m_services.loadAnalysis(url, std::move(done));
    } else {
        loadAudioAnalysis(url, kAnalysisSampleCount, AnalysisPriority::utility, std::move(done));
    }
}

// Moves the focus from a text entry to the sheet itself, so that Space previews instead of typing
// a blank. Focus on any other widget is left alone.
void TrackLibraryEditorSheet::clearInitialFocus()
{
    QWidget* focused = focusWidget();
    if (focused && isTextEntryFocus(focused)) {
        setFocus(Qt::OtherFocusReason);
    }
}

// Checks the title again, so the rule holds even if this is called other than through the enabled
// button. The edits are handed over before accept, while the sheet is still open; without an
// applyEdits service it simply closes.
void TrackLibraryEditorSheet::save()
{
    if (!m_model->canSave()) {
        return;
    }
    const TrackLibraryEdits edits = m_model->makeEdits();
    if (m_services.applyEdits) {
        m_services.applyEdits(edits, m_model->song(), m_model->analysedDuration());
    }
    accept();
}

// Can run more than once. The interceptor is attached on each show because hideEvent detaches it,
// while the focus handling and the analysis belong to the first show only.
void TrackLibraryEditorSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_space->setWindow(this);
    elideFileName();
    if (m_hasAppeared) {
        return;
    }
    m_hasAppeared = true;
    setFocus(Qt::OtherFocusReason);
    Clock& clock = Clock::shared();
    // The focus can still land in a text field after this event, for example when the window is
    // activated. It is therefore checked again on the clock's next turn and once more after a
    // short delay.
    clock.after(0, [this] { clearInitialFocus(); }, this);
    clock.after(kSecondFocusClearDelay, [this] { clearInitialFocus(); }, this);
    loadAnalysis();
}

// Save, Cancel and closing the window all pass through here. The interceptor is detached first, so
// Space cannot start an audition again after the model has stopped it.
void TrackLibraryEditorSheet::hideEvent(QHideEvent* event)
{
    m_space->setWindow(nullptr);
    m_model->sheetDidDisappear();
    QDialog::hideEvent(event);
}

// Qt holds back the resize event of a widget that is not yet shown, so the resize in the
// constructor does not get here before m_fileName exists.
void TrackLibraryEditorSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    elideFileName();
}

// Starts from the full name each time, not from the label's text, which may already be shortened
// and could not grow back when the window widens. Eliding in the middle keeps the file extension
// readable, and the tooltip carries the whole name. The floor of 40 pixels covers a label that has
// little or no width yet.
void TrackLibraryEditorSheet::elideFileName()
{
    const QString name = QFileInfo(m_model->song().url.path()).fileName();
    m_fileName->setText(m_fileName->fontMetrics().elidedText(name, Qt::ElideMiddle, std::max(m_fileName->width(), 40)));
    m_fileName->setToolTip(name);
}

} // namespace kestovane
