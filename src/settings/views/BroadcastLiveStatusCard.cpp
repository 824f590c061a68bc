/*
 * Puts the broadcast buttons, the service's status and error, and the on-air monitor controls on
 * one card. Clicks go to the page's actions, and their outcome comes back only through the
 * service's signals, which lead to refresh(). The monitor controls work on the audio settings
 * directly and are redrawn by refreshMonitor(). Neither path keeps a copy of the state; the card
 * remembers just the id of the profile it acts on, which setProfile() should supply before the
 * buttons are used.
 */
#include "settings/views/BroadcastLiveStatusCard.h"

#include "audio/AudioSettings.h"
#include "platform/views/Divider.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/SymbolIcons.h"
#include "platform/views/TypeScale.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/BroadcastingPageActions.h"
#include "settings/views/BroadcastCardParts.h"
#include "settings/views/SettingsCard.h"
#include "settings/views/SettingsRows.h"
#include "settings/views/VolumeSliderRow.h"
#include "streaming/BroadcastService.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace kestovane {

using namespace BroadcastCardParts;

namespace {

// Makes a button with a 13 px symbol before its title. The title doubles as the accessible name.
QPushButton* symbolButton(const QString& title, const QString& symbol, NamedColor tint = NamedColor::primaryLabel)
{
    auto* button = new QPushButton(SymbolIcons::icon(symbol, namedColor(tint), QSize(13, 13)), title);
    button->setAccessibleName(title);
    return button;
}


} // namespace

BroadcastLiveStatusCard::BroadcastLiveStatusCard(BroadcastProfileStore& profiles, BroadcastingPageActions& actions,
    BroadcastService& service, AudioSettings& audio, QWidget* parent)
    : RoundedPanel(namedColor(NamedColor::panelBackground), 12, parent)
    , m_profiles(profiles)
    , m_actions(actions)
    , m_service(service)
    , m_audio(audio)
{
    QVBoxLayout* column = cardColumn(*this);
    column->addWidget(makeControls());
    column->addWidget(makeErrorRow());
    column->addWidget(makeDivider(this));
    column->addWidget(makeMonitorRow());
    // All four signals share one handler, since the buttons, the status text and the error are
    // redrawn together from the service's present state.
    for (auto signal : {&BroadcastService::isStreamingChanged, &BroadcastService::isConnectingChanged,
             &BroadcastService::statusTextChanged, &BroadcastService::streamStatusChanged}) {
        connect(&m_service, signal, this, &BroadcastLiveStatusCard::refresh);
    }
    // These two go to the narrower handler: moving the monitor's volume has no bearing on the
    // stream's status.
    connect(&m_audio, &AudioSettings::onAirMonitorEnabledChanged, this, &BroadcastLiveStatusCard::refreshMonitor);
    connect(&m_audio, &AudioSettings::onAirMonitorVolumeChanged, this, &BroadcastLiveStatusCard::refreshMonitor);
    // Has to wait until the rows are in the card's layout. refresh() shows and hides widgets, and
    // showing one that has no parent yet would open it as a window of its own.
    refresh();
}

QWidget* BroadcastLiveStatusCard::makeControls()
{
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_start = symbolButton(QStringLiteral("Start"), QStringLiteral("dot.radiowaves.left.and.right"), NamedColor::white);
    // The card's prominent button.
    SettingsCard::tintEnabled(m_start, QPalette::Button, namedColor(NamedColor::accent));
    SettingsCard::tintEnabled(m_start, QPalette::ButtonText, namedColor(NamedColor::white));
    m_stop = symbolButton(QStringLiteral("Stop"), QStringLiteral("stop.fill"));
    m_disconnect = symbolButton(QStringLiteral("Disconnect"), QStringLiteral("bolt.slash"));
    m_metadata = symbolButton(QStringLiteral("Metadata"), QStringLiteral("tag"));
    for (QPushButton* button : {m_start, m_stop, m_disconnect, m_metadata}) {
        row->addWidget(button);
    }
    // Two lines beside the buttons: why a Start did nothing ("this server is switched off. Turn on
    // ...") reads whole, and anything longer stays whole in the tooltip.
    m_status = new ElidedLabel;
    m_status->setLineCount(2);
    m_status->setElideMode(Qt::ElideRight);
    m_status->setFont(TypeScale::font(TypeScale::caption));
    TypeScale::setTextColor(m_status, namedColor(NamedColor::secondaryLabel));
    row->addWidget(m_status, 1);
    // The profile is looked up at the moment of the click, so the edits made in the store up to
    // then are included. Metadata does the same, whereas Disconnect passes only the id and Stop
    // passes nothing.
    connect(m_start, &QPushButton::clicked, this, [this] { m_actions.applyBroadcastProfile(drawnProfile()); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_actions.stopBroadcast(); });
    connect(m_disconnect, &QPushButton::clicked, this, [this] { m_actions.disconnectBroadcastProfile(m_id); });
    connect(m_metadata, &QPushButton::clicked, this, [this] { m_actions.sendTestMetadata(drawnProfile()); });
    return controls;
}

// Wraps the divider and the message in one widget, so that refresh() can hide both with a single
// call and no stray line or gap is left when there is no error.
QWidget* BroadcastLiveStatusCard::makeErrorRow()
{
    m_errorRow = new QWidget;
    auto* column = new QVBoxLayout(m_errorRow);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(makeDivider(m_errorRow));
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(SettingsRows::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 12, NamedColor::red), 0, Qt::AlignTop);
    m_error = TypeScale::label(QString(), TypeScale::caption, namedColor(NamedColor::red), nullptr);
    m_error->setWordWrap(true);
    // Lets the user select the message and copy it, by mouse or keyboard.
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The text wraps, but the label may not grow beyond two lines, so a long message cannot push
    // the monitor row far down.
    m_error->setMaximumHeight(2 * m_error->fontMetrics().lineSpacing());
    row->addWidget(m_error, 1);
    column->addWidget(line);
    return m_errorRow;
}

QWidget* BroadcastLiveStatusCard::makeMonitorRow()
{
    auto* monitor = new QWidget;
    auto* row = new QHBoxLayout(monitor);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(SettingsCard::rowLabel(QStringLiteral("ear"), QStringLiteral("Monitor"), kHeaderLabelWidth));
    m_monitor = SettingsCard::stateCheckBox(QStringLiteral("On-air monitor"));
    row->addWidget(m_monitor);
    // Writes to the settings at once; the box and its On or Off caption are then set again by
    // refreshMonitor() when the settings announce the change.
    connect(m_monitor, &QCheckBox::toggled, this, [this](bool on) { m_audio.setOnAirMonitorEnabled(on); });
    row->addWidget(makeVolumeRow());
    row->addWidget(TypeScale::label(QStringLiteral("Off-air preview excluded"), TypeScale::caption,
        namedColor(NamedColor::secondaryLabel), nullptr));
    row->addStretch(1);
    return monitor;
}

// The monitor's volume: the settings' volume row, pink, 250 px.
QWidget* BroadcastLiveStatusCard::makeVolumeRow()
{
    // The slider row works in double and the setting in float, so the value is converted both ways
    // here. The lambdas capture this card, which owns the row through its layout.
    m_volume = new VolumeSliderRow([this] { return double(m_audio.onAirMonitorVolume()); },
        [this](double percent) { m_audio.setOnAirMonitorVolume(float(percent)); }, namedColor(NamedColor::pink));
    m_volume->setMinimumWidth(130);
    m_volume->setMaximumWidth(250);
    m_volume->slider().setAccessibleName(QStringLiteral("Monitor volume"));
    return m_volume;
}

// Only the buttons depend on the id. The status, error and monitor shown belong to the service and
// the settings, whichever profile is chosen.
void BroadcastLiveStatusCard::setProfile(const QUuid& id)
{
    m_id = id;
    refresh();
}

// Returns a copy of the stored profile with the card's id. When the store has none, the result is
// a default configuration carrying that id: with A and B stored and C on the card, the caller gets
// defaults marked C. An action therefore still learns which profile was meant.
BroadcastServerConfig BroadcastLiveStatusCard::drawnProfile() const
{
    for (const BroadcastServerConfig& profile : m_profiles.configs()) {
        if (profile.id == m_id) {
            return profile;
        }
    }
    BroadcastServerConfig fresh;
    fresh.id = m_id;
    return fresh;
}

void BroadcastLiveStatusCard::refresh()
{
    // Connecting counts as live, so Stop is on offer before the stream is up. Start and Stop are
    // never visible together: a hidden button gives up its place in the row and the other moves
    // into it. Disconnect and Metadata are not touched here and stay in view.
    const bool live = m_service.isStreaming() || m_service.isConnecting();
    m_start->setVisible(!live);
    m_stop->setVisible(live);
    m_status->setText(m_service.statusText());
    // No error and an empty error text are treated alike: both hide the row. The text is set
    // either way, so an old message does not linger in the hidden label.
    const QString error = m_service.lastErrorMessage().value_or(QString());
    m_error->setText(error);
    m_errorRow->setVisible(!error.isEmpty());
    refreshMonitor();
}

// Reads the switch and the volume from the settings again. It runs for changes in the settings and
// at the end of each refresh(), so the constructor's call also gives the monitor row its first
// values.
void BroadcastLiveStatusCard::refreshMonitor()
{
    const bool on = m_audio.onAirMonitorEnabled();
    // The caption is chosen from the same value as the check mark, so the two cannot disagree.
    SettingsCard::showChecked(m_monitor, on, on ? QStringLiteral("On") : QStringLiteral("Off"));
    m_volume->refresh();
}

} // namespace kestovane
