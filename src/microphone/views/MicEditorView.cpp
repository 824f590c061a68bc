/*
 * Builds the microphone editor dialog and keeps it in step with the settings and the microphone
 * service. The constructor creates every card, then watches both models through a relay that calls
 * refresh(), which copies their state into labels, buttons and switches. User input goes the other
 * way: switches, presets and an applied suggestion write to AudioSettings, and the change comes
 * back through the relay. A level measurement adds two pieces of state, m_isCalibrating and
 * m_suggestion, which decide what the Level Assist card shows. Widgets are registered by title in
 * maps, or by object name for sliders, so they can be looked up later.
 */
#include "microphone/views/MicEditorView.h"

#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "microphone/SpeechLevelMeasurement.h"
#include "microphone/views/ModelChangeRelay.h"
#include "microphone/views/SettingsSliderBlock.h"
#include "microphone/views/ThrottledMicGainReductionMeter.h"
#include "microphone/views/ThrottledMicLevelMeter.h"
#include "microphone/views/ThrottledMicMetricPills.h"
#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/RoundedPanel.h"
#include "platform/views/SheetChrome.h"
#include "platform/views/SwitchToggle.h"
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

// The symbol is drawn for the parent's pixel ratio, which keeps it sharp on dense screens. The
// fill is the same colour at 12% opacity, and it is written as HexArgb because the default colour
// name would drop the alpha.
QLabel* symbolBadge(const QString& symbol, const QColor& color, QWidget* parent)
{
    auto* badge = new QLabel(parent);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(SymbolIcons::pixmap(symbol, QSize(22, 22), color, parent->devicePixelRatioF()));
    QColor fill = color;
    fill.setAlphaF(0.12f);
    badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }").arg(fill.name(QColor::HexArgb)));
    return badge;
}

} // namespace

// The dialog keeps references to the service and the settings, and the measurement's callback
// reads the service's RMS and peak levels through one too, so both objects must outlive the
// dialog.
MicEditorView::MicEditorView(MicrophoneService& service, AudioSettings& settings, QWidget* parent)
    : QDialog(parent)
    , m_service(service)
    , m_settings(settings)
    , m_measurement(new SpeechLevelMeasurement(
          settings, [&service] { return std::make_pair(service.rmsDBFS(), service.peakDBFS()); }, this))
{
    auto* header = new QWidget(this);
    QVBoxLayout* sheet = beginSheet(*this, QStringLiteral("Mic Editor"), kSmallestSize, kFirstSize, header);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 14, 20, 14);
    headerRow->setSpacing(12);
    // A plain widget paints its palette's Window colour only with this switched on; without it the
    // half-transparent header colour set below would not show.
    header->setAutoFillBackground(true);
    QPalette headerPalette = header->palette();
    headerPalette.setColor(QPalette::Window, namedColor(NamedColor::controlBackground, 0.5));
    header->setPalette(headerPalette);
    headerRow->addWidget(symbolBadge(QStringLiteral("mic.circle.fill"), namedColor(NamedColor::red), header));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(TypeScale::label(QStringLiteral("Mic Editor"), TextStyle{24, QFont::Bold}, header));
    QLabel* subtitle = TypeScale::secondaryLabel(QStringLiteral("Set the live microphone chain."), TypeScale::caption, header);
    subtitle->setWordWrap(false);
    titles->addWidget(subtitle);
    headerRow->addLayout(titles);
    headerRow->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"), header);
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    headerRow->addWidget(done);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Must come before the first refresh(), which uses the labels, buttons and switches that the
    // cards create.
    scroll->setWidget(buildCards());
    sheet->addWidget(scroll, 1);

    connect(m_measurement, &SpeechLevelMeasurement::finished, this, &MicEditorView::showMeasurementResult);
    auto* relay = new ModelChangeRelay([this] { refresh(); }, this);
    // Both models lead to the same full refresh(), so there is no need to know which value
    // changed. The direct call afterwards fills in the texts, which are empty until then.
    relay->watch(&settings);
    relay->watch(&service);
    refresh();
}

MicEditorView::~MicEditorView() = default;

RoundedPanel* MicEditorView::makeCard(const QString& title, const QString& help)
{
    // Made without a parent; the layout the card is added to gives it one. Callers rely on the
    // card's layout being a QVBoxLayout and cast it to that.
    auto* card = new RoundedPanel(namedColor(NamedColor::controlBackground), 16);
    card->setOutline(namedColor(NamedColor::separator));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    // A title, with or without help, adds exactly one item to the column, the header layout.
    // addSlidersOf() counts on this when it decides about the first divider.
    if (!title.isEmpty()) {
        auto* header = new QVBoxLayout;
        header->setSpacing(2);
        header->addWidget(TypeScale::label(title, TextStyle{15, QFont::DemiBold}, card));
        if (!help.isEmpty()) {
            header->addWidget(TypeScale::secondaryLabel(help, TypeScale::caption, card));
        }
        column->addLayout(header);
    }
    // The live input card passes no title because it draws its own heading, so it is registered
    // under a fixed name here and card() can still find it.
    m_cards[title.isEmpty() ? QStringLiteral("Live Input") : title] = card;
    return card;
}

QWidget* MicEditorView::buildCards()
{
    // Has no parent yet: the scroll area takes ownership in setWidget().
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(14);
    column->addWidget(liveInputCard());
    column->addWidget(levelAssistCard());

    auto* dynamicsRow = new QHBoxLayout;
    dynamicsRow->setSpacing(14);
    // Equal stretch gives the cards of a row the same width, and the top alignment lets a shorter
    // card keep its own height instead of growing to match its neighbour.
    dynamicsRow->addWidget(sliderCard(QStringLiteral("Dynamics"), QStringLiteral("Control peaks first, then add just enough output level."),
                               "micCompressionEnabled", QStringLiteral("Compression On")),
        1, Qt::AlignTop);
    QWidget* limiter = sliderCard(QStringLiteral("Limiter"), QStringLiteral("Final peak control for clipping protection."), "micLimiterEnabled",
        QStringLiteral("Limiter On"));
    // Added after the sliders, so the gain reduction meter stands at the bottom of the limiter
    // card.
    auto* reduction = new ThrottledMicGainReductionMeter(m_service, limiter);
    reduction->setFixedHeight(16);
    static_cast<QVBoxLayout*>(limiter->layout())->addWidget(reduction);
    dynamicsRow->addWidget(limiter, 1, Qt::AlignTop);
    column->addLayout(dynamicsRow);

    auto* toneRow = new QHBoxLayout;
    toneRow->setSpacing(14);
    toneRow->addWidget(sliderCard(QStringLiteral("Tone"), QStringLiteral("Small moves are usually best on a live mic."), nullptr, {}), 1, Qt::AlignTop);
    toneRow->addWidget(sliderCard(QStringLiteral("Ambience"), QString(), nullptr, {}), 1, Qt::AlignTop);
    toneRow->addWidget(sliderCard(QStringLiteral("Program Ducking"), QStringLiteral("Ducking follows detected speech so silence stays steady."),
                           "micDuckingEnabled", QStringLiteral("Duck On Speech")),
        1, Qt::AlignTop);
    column->addLayout(toneRow);
    column->addWidget(presetsCard());
    // Takes up spare height, so the cards stay together at the top when the window is taller than
    // they are.
    column->addStretch(1);
    return content;
}

QWidget* MicEditorView::liveInputCard()
{
    RoundedPanel* card = makeCard(QString(), QString());
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    auto* top = new QHBoxLayout;
    auto* identity = new QVBoxLayout;
    identity->setSpacing(3);
    identity->addWidget(TypeScale::secondaryLabel(QStringLiteral("Live Input"), TypeScale::caption.weighted(QFont::DemiBold), card));
    // The device name, the status and the ducking line start empty; refresh() sets their text.
    m_deviceName = TypeScale::label(QString(), TypeScale::title3.weighted(QFont::DemiBold), card);
    m_status = TypeScale::secondaryLabel(QString(), TypeScale::caption, card);
    identity->addWidget(m_deviceName);
    identity->addWidget(m_status);
    top->addLayout(identity, 1);
    auto* readings = new QVBoxLayout;
    readings->setSpacing(4);
    readings->addWidget(new ThrottledMicMetricPills(m_service, card), 0, Qt::AlignRight);
    m_duckingState = TypeScale::secondaryLabel(QString(), TypeScale::caption, card);
    readings->addWidget(m_duckingState, 0, Qt::AlignRight);
    top->addLayout(readings);
    column->addLayout(top);
    auto* meter = new ThrottledMicLevelMeter(m_service, card);
    meter->setFixedHeight(18);
    column->addWidget(meter);
    // The column already holds the top row and the meter, two items, so the first slider gets a
    // divider above it.
    addSlidersOf(QStringLiteral("Live Input"), column);
    column->addWidget(makeDivider(card));
    SwitchToggle* foldback = addSwitch(QStringLiteral("Foldback Monitor"), "inputMonitorEnabled", column);
    foldback->setToolTip(QStringLiteral("Routes the microphone to the selected monitor output."));
    return card;
}

QWidget* MicEditorView::levelAssistCard()
{
    RoundedPanel* card = makeCard(QStringLiteral("Level Assist"), QStringLiteral("Measures live speech and suggests a safer broadcast gain stage."));
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // Has no text here because it changes with the state: refresh() writes "Set Level" or
    // "Listening...".
    m_setLevel = new QPushButton(card);
    m_setLevel->setIcon(SymbolIcons::icon(QStringLiteral("waveform.and.mic"), namedColor(NamedColor::primaryLabel)));
    m_setLevel->setDefault(true);
    connect(m_setLevel, &QPushButton::clicked, this, &MicEditorView::startMeasurement);
    row->addWidget(m_setLevel);
    m_spinner = new QProgressBar(card);
    // An equal minimum and maximum of 0 turns a Qt progress bar into a busy indicator, which suits
    // a wait without known progress.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(60, 8);
    row->addWidget(m_spinner);
    m_hint = TypeScale::secondaryLabel(QStringLiteral("Speak at your normal on-air distance for about five seconds."), TypeScale::caption, card);
    row->addWidget(m_hint, 1);
    // Holds the note and the summary in one widget so that refresh() can hide both at once. It has
    // the same stretch as the hint, and since only one of the two is visible, the suggestion takes
    // the hint's place.
    m_suggestionColumn = new QWidget(card);
    auto* suggestion = new QVBoxLayout(m_suggestionColumn);
    suggestion->setContentsMargins(0, 0, 0, 0);
    suggestion->setSpacing(2);
    m_suggestionNote = TypeScale::label(QString(), TypeScale::caption.weighted(QFont::DemiBold), m_suggestionColumn);
    m_suggestionSummary = TypeScale::secondaryLabel(QString(), TypeScale::caption.digits(), m_suggestionColumn);
    suggestion->addWidget(m_suggestionNote);
    suggestion->addWidget(m_suggestionSummary);
    row->addWidget(m_suggestionColumn, 1);
    m_apply = new QPushButton(QStringLiteral("Apply"), card);
    connect(m_apply, &QPushButton::clicked, this, &MicEditorView::applySuggestion);
    row->addWidget(m_apply);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    return card;
}

// The title does three jobs: it is the heading, the key for card(), and the text that selects the
// card's rows in the slider table. A null switchProperty leaves out the switch, and switchTitle is
// then not used.
QWidget* MicEditorView::sliderCard(const QString& title, const QString& help, const char* switchProperty, const QString& switchTitle)
{
    RoundedPanel* card = makeCard(title, help);
    auto* column = static_cast<QVBoxLayout*>(card->layout());
    if (switchProperty) {
        addSwitch(switchTitle, switchProperty, column);
    }
    addSlidersOf(title, column);
    return card;
}

// The card's sliders, a divider between each two neighbours and after whatever stands above
// them besides the card's header.
void MicEditorView::addSlidersOf(const QString& card, QVBoxLayout* column)
{
    // The header counts as one item. "Tone" has just that, so its first slider gets no divider;
    // "Dynamics" also has its switch row, which makes two, and gets one.
    bool first = column->count() <= 1;
    for (const MicEditorSlider& control : micEditorSliders()) {
        if (control.card != card) {
            continue;
        }
        if (!first) {
            column->addWidget(makeDivider(column->parentWidget()));
        }
        first = false;
        auto* block = new SettingsSliderBlock(m_settings, control, column->parentWidget());
        // This name, for example "Limiter/Release", is what slider() searches for. The card is
        // part of it because the title alone occurs more than once.
        block->setObjectName(card + QLatin1Char('/') + control.title);
        column->addWidget(block);
    }
}

SwitchToggle* MicEditorView::addSwitch(const QString& title, const char* property, QVBoxLayout* column)
{
    auto* row = new QHBoxLayout;
    row->addWidget(TypeScale::label(title, TypeScale::callout.weighted(QFont::Medium), column->parentWidget()));
    row->addStretch(1);
    auto* toggle = new SwitchToggle(column->parentWidget());
    toggle->setAccessibleName(title);
    toggle->setCheckable(true);
    row->addWidget(toggle);
    column->addLayout(row);
    // Hangs on clicked, which a Qt button emits for a click but not for setChecked(), so refresh()
    // can set the switch without writing the value back. The pointer is captured as it is, so
    // `property` must be a string that lives as long as the switch, such as a literal. A misspelt
    // name would not fail: Qt would quietly create a dynamic property.
    connect(toggle, &SwitchToggle::clicked, this, [this, property](bool on) { m_settings.setProperty(property, on); });
    m_toggles[title] = toggle;
    // Kept on the switch itself, so refresh() can read the right setting for each entry of
    // m_toggles without a second table.
    toggle->setProperty("settingsProperty", QByteArray(property));
    return toggle;
}

QWidget* MicEditorView::presetsCard()
{
    RoundedPanel* card = makeCard(QStringLiteral("Presets"), QString());
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    int index = 0;
    for (const MicPreset preset : kMicPresets) {
        auto* button = new QPushButton(micPresetTitle(preset), card);
        QColor tint = namedColor(NamedColor::red, 0.8);
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 6px; padding: 6px 14px; }")
                                  .arg(tint.name(QColor::HexArgb)));
        connect(button, &QPushButton::clicked, this, [this, preset] { applyMicPreset(m_settings, preset); });
        // Fills the grid row by row, three to a row: index 4 goes to row 1, column 1.
        grid->addWidget(button, index / 3, index % 3);
        m_presets[micPresetTitle(preset)] = button;
        ++index;
    }
    auto* reset = new QPushButton(QStringLiteral("Reset Chain"), card);
    connect(reset, &QPushButton::clicked, this, [this] { m_settings.resetMicrophoneDefaults(); });
    // A fixed cell, the one index 5 would get, so the presets may use indexes 0 to 4. A longer
    // preset list needs another place for this button.
    grid->addWidget(reset, 1, 2);
    m_presets[QStringLiteral("Reset Chain")] = reset;
    auto* row = new QHBoxLayout;
    row->addLayout(grid);
    // Keeps the grid at its natural width on the left; without the stretch the buttons would
    // spread over the whole card.
    row->addStretch(1);
    static_cast<QVBoxLayout*>(card->layout())->addLayout(row);
    return card;
}

// --- Level Assist -----------------------------------------------------------------------------------

void MicEditorView::startMeasurement()
{
    // Set before start(), so that a result delivered during that call would not be overwritten and
    // leave the card listening. Dropping the old suggestion brings the hint back while the user
    // speaks.
    m_isCalibrating = true;
    m_suggestion.reset();
    m_measurement->start();
    refresh();
}

void MicEditorView::showMeasurementResult(const MicCalibrationSuggestion& suggestion)
{
    // Stored as a copy, since the card goes on showing it, and applySuggestion() may use it long
    // after this signal.
    m_suggestion = suggestion;
    m_isCalibrating = false;
    refresh();
}

void MicEditorView::applySuggestion()
{
    // The suggestion is kept after it is applied, so its text and the Apply button stay until the
    // next measurement starts. The guard covers a call made before there is a result.
    if (m_suggestion) {
        m_suggestion->applyTo(m_settings);
    }
}

// --- State ------------------------------------------------------------------------------------------

void MicEditorView::refresh()
{
    // Everything is set again from the current state, so calling this more often than needed does
    // no harm. Sliders and meters are not touched here; they were given the settings or the
    // service themselves.
    const bool muted = m_settings.inputMuted();
    m_deviceName->setText(m_service.activeInputDeviceName());
    m_status->setText(m_service.statusText());
    m_duckingState->setText(duckingStateText());
    m_setLevel->setText(m_isCalibrating ? QStringLiteral("Listening...") : QStringLiteral("Set Level"));
    // A muted input has no speech to measure, and a running measurement must not be started a
    // second time.
    m_setLevel->setEnabled(!m_isCalibrating && !muted);
    m_spinner->setVisible(m_isCalibrating);
    // The hint and the suggestion exclude each other. During a measurement there is no suggestion,
    // so the hint and the spinner are shown together.
    m_hint->setVisible(!m_suggestion);
    m_suggestionColumn->setVisible(m_suggestion.has_value());
    m_apply->setVisible(m_suggestion.has_value());
    if (m_suggestion) {
        m_suggestionNote->setText(m_suggestion->note);
        m_suggestionSummary->setText(m_suggestion->summary());
    }
    for (const auto& [title, toggle] : m_toggles) {
        // The temporary byte array lives until the end of this statement, long enough for the
        // property lookup to use its pointer.
        toggle->setChecked(m_settings.property(toggle->property("settingsProperty").toByteArray().constData()).toBool());
    }
    // at() throws when the title is unknown, so this text must match the one given to addSwitch()
    // in liveInputCard().
    m_toggles.at(QStringLiteral("Foldback Monitor"))->setEnabled(!muted);
}

QString MicEditorView::duckingStateText() const
{
    // Reports whether ducking is armed, not whether it is lowering the program now: it reads "on"
    // during silence too, and "off" whenever the input is muted.
    return m_settings.micDuckingEnabled() && !m_settings.inputMuted() ? QStringLiteral("Ducking on") : QStringLiteral("Ducking off");
}

bool MicEditorView::showsHint() const
{
    // isHidden() tells what refresh() chose even before the dialog is on screen, when isVisible()
    // would be false for every child.
    return !m_hint->isHidden();
}

SettingsSliderBlock* MicEditorView::slider(const QString& card, const QString& title) const
{
    // Null when no slider has this card and title; the names are those set in addSlidersOf().
    return findChild<SettingsSliderBlock*>(card + QLatin1Char('/') + title);
}

SwitchToggle* MicEditorView::toggle(const QString& title) const
{
    // Looked up with find(), because operator[] would add an empty entry for an unknown title, and
    // refresh() goes through this map and uses each pointer. Unknown titles give null.
    const auto found = m_toggles.find(title);
    return found == m_toggles.end() ? nullptr : found->second;
}

QPushButton* MicEditorView::presetButton(const QString& title) const
{
    // Also finds the reset button, which is registered under "Reset Chain" beside the presets.
    const auto found = m_presets.find(title);
    return found == m_presets.end() ? nullptr : found->second;
}

RoundedPanel* MicEditorView::card(const QString& title) const
{
    // The card without a title of its own is found as "Live Input".
    const auto found = m_cards.find(title);
    return found == m_cards.end() ? nullptr : found->second;
}

} // namespace kestovane
