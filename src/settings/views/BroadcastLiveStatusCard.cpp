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
#include "settings/views/SettingsRows.h"
#include "streaming/BroadcastService.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kestovane {

using namespace BroadcastCardParts;

namespace {

QPushButton* symbolButton(const QString& title, const QString& symbol, NamedColor tint = NamedColor::primaryLabel)
{
    auto* button = new QPushButton(SymbolIcons::icon(symbol, namedColor(tint), QSize(13, 13)), title);
    button->setAccessibleName(title);
    return button;
}

// The speaker that follows the level: muted at 0, then one, two or three waves.
QString speakerSymbol(int percent)
{
    if (percent <= 0) {
        return QStringLiteral("speaker.slash.fill");
    }
    return percent < 50 ? QStringLiteral("speaker.wave.2.fill") : QStringLiteral("speaker.wave.3.fill");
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
    for (auto signal : {&BroadcastService::isStreamingChanged, &BroadcastService::isConnectingChanged,
             &BroadcastService::statusTextChanged, &BroadcastService::streamStatusChanged}) {
        connect(&m_service, signal, this, &BroadcastLiveStatusCard::refresh);
    }
    connect(&m_audio, &AudioSettings::onAirMonitorEnabledChanged, this, &BroadcastLiveStatusCard::refreshMonitor);
    connect(&m_audio, &AudioSettings::onAirMonitorVolumeChanged, this, &BroadcastLiveStatusCard::refreshMonitor);
    refresh();
}

QWidget* BroadcastLiveStatusCard::makeControls()
{
    auto* controls = new QWidget;
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_start = symbolButton(QStringLiteral("Start"), QStringLiteral("dot.radiowaves.left.and.right"), NamedColor::white);
    QPalette prominent = m_start->palette(); // the card's prominent button
    prominent.setColor(QPalette::Button, namedColor(NamedColor::accent));
    prominent.setColor(QPalette::ButtonText, namedColor(NamedColor::white));
    m_start->setPalette(prominent);
    m_stop = symbolButton(QStringLiteral("Stop"), QStringLiteral("stop.fill"));
    m_disconnect = symbolButton(QStringLiteral("Disconnect"), QStringLiteral("bolt.slash"));
    m_metadata = symbolButton(QStringLiteral("Metadata"), QStringLiteral("tag"));
    for (QPushButton* button : {m_start, m_stop, m_disconnect, m_metadata}) {
        row->addWidget(button);
    }
    m_status = new ElidedLabel;
    m_status->setElideMode(Qt::ElideRight);
    m_status->setFont(TypeScale::font(TypeScale::caption));
    TypeScale::setTextColor(m_status, namedColor(NamedColor::secondaryLabel));
    row->addWidget(m_status, 1);
    connect(m_start, &QPushButton::clicked, this, [this] { m_actions.applyBroadcastProfile(drawnProfile()); });
    connect(m_stop, &QPushButton::clicked, this, [this] { m_actions.stopBroadcast(); });
    connect(m_disconnect, &QPushButton::clicked, this, [this] { m_actions.disconnectBroadcastProfile(m_id); });
    connect(m_metadata, &QPushButton::clicked, this, [this] { m_actions.sendTestMetadata(drawnProfile()); });
    return controls;
}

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
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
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
    row->addWidget(headerLabel(QStringLiteral("ear"), QStringLiteral("Monitor")));
    m_monitor = new QCheckBox(QStringLiteral("On"));
    m_monitor->setAccessibleName(QStringLiteral("On-air monitor"));
    row->addWidget(m_monitor);
    connect(m_monitor, &QCheckBox::toggled, this, [this](bool on) { m_audio.setOnAirMonitorEnabled(on); });
    row->addWidget(makeVolumeRow());
    row->addWidget(TypeScale::label(QStringLiteral("Off-air preview excluded"), TypeScale::caption,
        namedColor(NamedColor::secondaryLabel), nullptr));
    row->addStretch(1);
    return monitor;
}

// The monitor's volume: a pink slider, the speaker that follows it and the percentage, 250 px.
// Written here until the Audio page's volume row can be shared.
QWidget* BroadcastLiveStatusCard::makeVolumeRow()
{
    auto* volume = new QWidget;
    volume->setFixedWidth(250);
    auto* row = new QHBoxLayout(volume);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_volumeSymbol = new QLabel;
    m_volumeSymbol->setFixedWidth(18);
    row->addWidget(m_volumeSymbol);
    m_volume = new QSlider(Qt::Horizontal);
    m_volume->setAccessibleName(QStringLiteral("Monitor volume"));
    m_volume->setRange(0, 100);
    QPalette tint = m_volume->palette();
    tint.setColor(QPalette::Highlight, namedColor(NamedColor::pink));
    m_volume->setPalette(tint);
    row->addWidget(m_volume, 1);
    m_volumeReadout = TypeScale::label(QString(), TypeScale::caption.digits(), namedColor(NamedColor::secondaryLabel), nullptr);
    m_volumeReadout->setFixedWidth(36);
    m_volumeReadout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_volumeReadout);
    connect(m_volume, &QSlider::valueChanged, this, [this](int percent) { m_audio.setOnAirMonitorVolume(float(percent)); });
    return volume;
}

void BroadcastLiveStatusCard::setProfile(const QUuid& id)
{
    m_id = id;
    refresh();
}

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
    const bool live = m_service.isStreaming() || m_service.isConnecting();
    m_start->setVisible(!live);
    m_stop->setVisible(live);
    m_status->setText(m_service.statusText());
    const QString error = m_service.lastErrorMessage().value_or(QString());
    m_error->setText(error);
    m_errorRow->setVisible(!error.isEmpty());
    refreshMonitor();
}

void BroadcastLiveStatusCard::refreshMonitor()
{
    const QSignalBlocker monitorBlocker(m_monitor);
    m_monitor->setChecked(m_audio.onAirMonitorEnabled());
    const int percent = int(std::lround(m_audio.onAirMonitorVolume()));
    const QSignalBlocker volumeBlocker(m_volume);
    m_volume->setValue(percent);
    m_volumeReadout->setText(QString::number(percent) + QLatin1Char('%'));
    m_volumeSymbol->setPixmap(SymbolIcons::pixmap(speakerSymbol(percent), QSize(14, 14), namedColor(NamedColor::pink)));
}

} // namespace kestovane
