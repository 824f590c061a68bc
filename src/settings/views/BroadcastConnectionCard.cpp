/*
 * Edits one broadcast profile, the one whose id is in m_id. The fields are bound to that member,
 * so setProfile() can switch profiles without any rewiring: it changes the id and reloads the
 * fields. Text and server kind are written to the store as they change, while the password takes
 * its own path with a second step when editing ends. The line under the password is worked out
 * afresh from the store and the running service whenever either may have changed it.
 */
#include "settings/views/BroadcastConnectionCard.h"

#include "platform/views/Divider.h"
#include "platform/views/NamedColor.h"
#include "platform/views/ReservedWidth.h"
#include "platform/views/TypeScale.h"
#include "settings/BroadcastProfileStore.h"
#include "settings/views/BroadcastCardParts.h"
#include "settings/views/SettingsCard.h"
#include "settings/views/SettingsRows.h"
#include "streaming/BroadcastService.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kestovane {

using namespace BroadcastCardParts;

BroadcastConnectionCard::BroadcastConnectionCard(BroadcastProfileStore& profiles, QWidget* parent)
    : RoundedPanel(namedColor(NamedColor::panelBackground), 12, parent)
    , m_profiles(profiles)
{
    QVBoxLayout* column = cardColumn(*this);
    column->addWidget(makeHeader());
    column->addWidget(makeDivider(this));
    column->addWidget(makeGrid());
}

QWidget* BroadcastConnectionCard::makeHeader()
{
    QHBoxLayout* row = nullptr;
    QWidget* header = SettingsCard::row(10, row);
    row->addWidget(SettingsCard::rowLabel(QStringLiteral("network"), QStringLiteral("Connection"), kHeaderLabelWidth));
    m_name = new QLineEdit;
    m_name->setPlaceholderText(QStringLiteral("Profile name"));
    m_name->setAccessibleName(QStringLiteral("Profile name"));
    m_name->setMinimumWidth(160);
    row->addWidget(m_name, 1);
    // Passes m_id itself and not a copy, so the binding follows later calls of setProfile().
    bindText(m_name, m_profiles, m_id, &BroadcastServerConfig::name);
    m_provider = new QComboBox;
    m_provider->setAccessibleName(QStringLiteral("Server kind"));
    m_provider->addItems(BroadcastServerConfig::providerNames());
    m_provider->setMinimumWidth(100);
    m_provider->setMaximumWidth(140);
    row->addWidget(m_provider);
    // QComboBox emits activated only when the user picks an entry, so refresh() selecting one in
    // code does not write to the profile. The entry's text is stored, not its index, and refresh()
    // finds it again by that text.
    connect(m_provider, &QComboBox::activated, this, [this](int index) {
        m_profiles.setField(m_id, &BroadcastServerConfig::providerRaw, m_provider->itemText(index));
    });
    return header;
}

QWidget* BroadcastConnectionCard::makeGrid()
{
    QGridLayout* layout = nullptr;
    QWidget* grid = fieldGrid(layout);
    layout->addWidget(labeledTextField(QStringLiteral("Host"), QStringLiteral("stream.example.com"), m_host), 0, 0);
    QWidget* port = labeledTextField(QStringLiteral("Port"), QStringLiteral("8000"), m_port);
    port->setMinimumWidth(70);
    port->setMaximumWidth(92);
    layout->addWidget(port, 0, 1);
    QWidget* mount = labeledTextField(QStringLiteral("Mount"), QStringLiteral("/live"), m_mount);
    mount->setMinimumWidth(90);
    mount->setMaximumWidth(130);
    layout->addWidget(mount, 0, 2);
    layout->addWidget(labeledTextField(QStringLiteral("User"), QStringLiteral("source"), m_user), 1, 0);
    // Spans the port and mount columns, and the status line below takes the same two, so it sits
    // right under its field.
    layout->addWidget(labeledTextField(QStringLiteral("Password"), QStringLiteral("Password"), m_password), 1, 1, 1, 2);
    m_password->setEchoMode(QLineEdit::Password);
    // Why the password cannot be kept in the keyring, under its field.
    m_passwordStatus = TypeScale::label(QString(), TypeScale::caption, namedColor(NamedColor::orange), nullptr);
    // Room for both of its lines from the start, so the keyring's line or the next-start note
    // appearing never moves the Start button below the card.
    m_passwordStatus->setMinimumHeight(2 * m_passwordStatus->fontMetrics().lineSpacing());
    m_passwordStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ReservedWidth::keepWhenHidden(*m_passwordStatus);
    layout->addWidget(m_passwordStatus, 2, 1, 1, 2);
    bindText(m_host, m_profiles, m_id, &BroadcastServerConfig::host);
    bindText(m_port, m_profiles, m_id, &BroadcastServerConfig::port);
    bindText(m_mount, m_profiles, m_id, &BroadcastServerConfig::mount);
    bindText(m_user, m_profiles, m_id, &BroadcastServerConfig::username);
    // The password does not use bindText(), because it is set through a call of its own and each
    // keystroke can make the next-start note appear or vanish.
    connect(m_password, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_profiles.setPassword(m_id, text);
        refreshPasswordStatus();
    });
    // Qt emits editingFinished on Return or when the field loses the focus, so the pending
    // passwords are saved once per edit and not once per letter.
    connect(m_password, &QLineEdit::editingFinished, this, [this] { m_profiles.savePendingPasswords(); });
    return grid;
}


// The id has to change first: refresh() reads each value by m_id, and so do the edit handlers from
// here on.
void BroadcastConnectionCard::setProfile(const QUuid& id)
{
    m_id = id;
    refresh();
}

// Reloads the whole card from the store. Fields that already show the right text are left alone,
// so it can run while the user is typing.
void BroadcastConnectionCard::refresh()
{
    showText(m_name, m_profiles.field(m_id, &BroadcastServerConfig::name));
    showText(m_host, m_profiles.field(m_id, &BroadcastServerConfig::host));
    showText(m_port, m_profiles.field(m_id, &BroadcastServerConfig::port));
    showText(m_mount, m_profiles.field(m_id, &BroadcastServerConfig::mount));
    showText(m_user, m_profiles.field(m_id, &BroadcastServerConfig::username));
    showText(m_password, m_profiles.password(m_id));
    {
        const QSignalBlocker blocker(m_provider);
        // A kind that is not in the list makes findText() return -1, which leaves the box with no
        // selection. The stored text is not changed by that.
        m_provider->setCurrentIndex(m_provider->findText(m_profiles.field(m_id, &BroadcastServerConfig::providerRaw)));
    }
    refreshPasswordStatus();
}

// A null service is accepted: the line then speaks of the keyring only. The final refresh is
// needed because a stream may already be running when the service is handed over.
void BroadcastConnectionCard::setBroadcastService(BroadcastService* service)
{
    m_service = service;
    if (service) {
        for (auto signal : {&BroadcastService::isStreamingChanged, &BroadcastService::isConnectingChanged,
                 &BroadcastService::statusTextChanged, &BroadcastService::streamStatusChanged}) {
            connect(service, signal, this, &BroadcastConnectionCard::refreshPasswordStatus);
        }
    }
    refreshPasswordStatus();
}

// Builds up to two lines, the keyring's first and the next-start note second, which is the height
// makeGrid() reserves. With neither, the label is hidden.
void BroadcastConnectionCard::refreshPasswordStatus()
{
    QStringList lines;
    if (const QString keyring = m_profiles.passwordStatusText(); !keyring.isEmpty()) {
        lines.append(keyring);
    }
    // A service waiting to reconnect still counts as busy, as it holds on to the configuration it
    // was started with.
    if (m_service && (m_service->isStreaming() || m_service->isConnecting() || m_service->hasPendingReconnect())) {
        const std::optional<BroadcastStreamConfig>& running = m_service->activeConfig();
        // The note needs the running stream to be of this same profile and its password to differ.
        // Started with "alpha" and edited to "beta", the note shows; typing "alpha" again removes
        // it. With another profile on the card it stays away.
        if (running && running->id == m_id && running->password != m_profiles.password(m_id)) {
            lines.append(kPasswordFromNextStartText);
        }
    }
    const QString status = lines.join(QLatin1Char('\n'));
    m_passwordStatus->setText(status);
    m_passwordStatus->setVisible(!status.isEmpty());
}

} // namespace kestovane
