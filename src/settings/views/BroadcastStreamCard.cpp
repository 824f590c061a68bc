/*
 * Builds one panel that edits the stream settings of a single broadcast profile, the one whose id
 * is in m_id. Widget edits go out through handlers that read m_id when they fire: the format
 * through the page's actions, the rest to the profile store. Values come back only through
 * refresh, which setProfile runs after storing the id and which also runs when the encoder manager
 * reports a change. Since refresh sets the same widgets whose signals write to the store, it
 * silences the header's controls while it fills them.
 */
#include "settings/views/BroadcastStreamCard.h"

#include "platform/views/Divider.h"
#include "platform/views/ElidedLabel.h"
#include "platform/views/NamedColor.h"
#include "platform/views/TypeScale.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/BroadcastingPageActions.h"
#include "settings/views/BroadcastCardParts.h"
#include "settings/views/SettingsCard.h"
#include "streaming/LameManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kestovane {

using namespace BroadcastCardParts;

// The constructor leaves the fields unfilled: the first setProfile gives them a profile's values.
// The three references are kept, so the store, the actions and the encoder manager must outlive
// the card's use of them.
BroadcastStreamCard::BroadcastStreamCard(BroadcastProfileStore& profiles, BroadcastingPageActions& actions, LameManager& lame,
    QWidget* parent)
    : RoundedPanel(namedColor(NamedColor::panelBackground), 12, parent)
    , m_profiles(profiles)
    , m_actions(actions)
    , m_lame(lame)
{
    QVBoxLayout* column = cardColumn(*this);
    column->addWidget(makeHeader());
    column->addWidget(makeDivider(this));
    column->addWidget(makeGrid());
    connect(&m_lame, &LameManager::changed, this, &BroadcastStreamCard::refresh);
}

// The widgets made here are kept in members because refresh sets each of them later without a null
// check; so this must run before the first refresh.
QWidget* BroadcastStreamCard::makeHeader()
{
    QHBoxLayout* row = nullptr;
    QWidget* header = SettingsCard::row(10, row);
    row->addWidget(SettingsCard::rowLabel(QStringLiteral("waveform.badge.mic"), QStringLiteral("Stream"), kHeaderLabelWidth));
    m_format = new QComboBox;
    m_format->setAccessibleName(QStringLiteral("Format"));
    m_format->addItems(BroadcastServerConfig::formatNames());
    m_format->setMinimumWidth(80);
    m_format->setMaximumWidth(110);
    row->addWidget(m_format);
    // QComboBox emits activated only when the user picks an entry, not on setCurrentIndex, so a
    // redraw can't run the format action, which may open the installer.
    connect(m_format, &QComboBox::activated, this, [this](int index) { m_actions.setBroadcastFormat(m_id, m_format->itemText(index)); });
    m_bitrate = new QSpinBox;
    m_bitrate->setAccessibleName(QStringLiteral("Bit rate"));
    m_bitrate->setRange(int(BroadcastServerConfig::kMinimumBitrateKbps), int(BroadcastServerConfig::kMaximumBitrateKbps));
    m_bitrate->setSingleStep(16);
    m_bitrate->setSuffix(QStringLiteral(" kbps"));
    m_bitrate->setFont(TypeScale::font(TypeScale::caption.digits(), m_bitrate->font()));
    m_bitrate->setMinimumWidth(100);
    m_bitrate->setMaximumWidth(145);
    row->addWidget(m_bitrate);
    // Unlike activated, valueChanged also fires when code sets the value, so refresh has to block
    // it. Under Qt's default keyboard tracking it fires during typing too, and each accepted value
    // on the way is stored.
    connect(m_bitrate, &QSpinBox::valueChanged, this, [this](int value) {
        m_profiles.setField(m_id, &BroadcastServerConfig::bitrateKbps, qint64(value));
    });
    m_reconnect = new QCheckBox(QStringLiteral("Reconnect"));
    bind(m_reconnect, &BroadcastServerConfig::autoReconnect);
    row->addWidget(m_reconnect);
    m_public = new QCheckBox(QStringLiteral("Public"));
    bind(m_public, &BroadcastServerConfig::isPublic);
    row->addWidget(m_public);
    m_lameStatus = new ElidedLabel;
    m_lameStatus->setElideMode(Qt::ElideRight);
    m_lameStatus->setFont(TypeScale::font(TypeScale::caption));
    // The status line has the only stretch factor and takes the spare width. While it is hidden,
    // the empty stretch after it takes that width instead and holds the controls to the left.
    row->addWidget(m_lameStatus, 1);
    row->addStretch(0);
    return header;
}

QWidget* BroadcastStreamCard::makeGrid()
{
    QGridLayout* layout = nullptr;
    QWidget* grid = fieldGrid(layout);
    layout->addWidget(labeledTextField(QStringLiteral("Name"), QStringLiteral("Station name"), m_streamName), 0, 0);
    QWidget* genre = labeledTextField(QStringLiteral("Genre"), QStringLiteral("Format"), m_genre);
    genre->setMinimumWidth(100);
    genre->setMaximumWidth(150);
    layout->addWidget(genre, 0, 1);
    layout->addWidget(labeledTextField(QStringLiteral("Description"), QStringLiteral("Short stream description"), m_description), 1, 0, 1, 2);
    // The text fields are bound only after labeledTextField has filled in the three members, which
    // are null until then.
    bindText(m_streamName, m_profiles, m_id, &BroadcastServerConfig::streamName);
    bindText(m_genre, m_profiles, m_id, &BroadcastServerConfig::streamGenre);
    bindText(m_description, m_profiles, m_id, &BroadcastServerConfig::streamDescription);
    return grid;
}


// The member pointer picks the field, so one handler serves both check boxes. It is captured by
// value, while m_id is read at each toggle and so follows setProfile.
void BroadcastStreamCard::bind(QCheckBox* box, bool BroadcastServerConfig::*member)
{
    connect(box, &QCheckBox::toggled, this, [this, member](bool on) { m_profiles.setField(m_id, member, on); });
}

void BroadcastStreamCard::setProfile(const QUuid& id)
{
    // The id must change before the redraw, since refresh reads every profile value through m_id.
    m_id = id;
    refresh();
}

void BroadcastStreamCard::refresh()
{
    const QString format = m_actions.broadcastFormat(m_id);
    {
        // The blockers last to the end of this scope. Without them, showing another profile would
        // fire valueChanged and toggled and write the shown values back to the store as if the
        // user had edited them.
        const QSignalBlocker formatBlocker(m_format);
        // A format that isn't in the list gives index -1, which leaves the picker with nothing
        // chosen.
        m_format->setCurrentIndex(m_format->findText(format));
        const QSignalBlocker bitrateBlocker(m_bitrate);
        // The value is clamped before the cast to int, so a stored rate outside the range shows as
        // the nearest limit. With the signal blocked, that limit isn't written over the stored
        // rate.
        m_bitrate->setValue(int(std::clamp(m_actions.broadcastBitrate(m_id), BroadcastServerConfig::kMinimumBitrateKbps,
            BroadcastServerConfig::kMaximumBitrateKbps)));
        const QSignalBlocker reconnectBlocker(m_reconnect);
        m_reconnect->setChecked(m_profiles.field(m_id, &BroadcastServerConfig::autoReconnect));
        const QSignalBlocker publicBlocker(m_public);
        m_public->setChecked(m_profiles.field(m_id, &BroadcastServerConfig::isPublic));
    }
    m_lameStatus->setVisible(format == BroadcastServerConfig::kMP3);
    m_lameStatus->setText(m_lame.statusText());
    TypeScale::setTextColor(m_lameStatus, namedColor(m_lame.isLameAvailable() ? NamedColor::secondaryLabel : NamedColor::orange));
    showText(m_streamName, m_profiles.field(m_id, &BroadcastServerConfig::streamName));
    showText(m_genre, m_profiles.field(m_id, &BroadcastServerConfig::streamGenre));
    showText(m_description, m_profiles.field(m_id, &BroadcastServerConfig::streamDescription));
}

} // namespace kestovane
