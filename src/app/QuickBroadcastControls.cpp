/*
 * Connects the toolbar's broadcast controls to the stored profiles and the streaming service. The
 * profile list is cached in m_configs, while the selection is read from the preferences each time,
 * so both sides of the shared key agree without a second copy. Changes to either key or to the
 * service's state end in changed(). toggleQuickBroadcast stops a live stream or goes to
 * startQuickBroadcast, which checks profile, encoder and password in turn before it calls the
 * service.
 */
#include "app/QuickBroadcastControls.h"

#include "platform/foundation/UserDefaults.h"
#include "streaming/BroadcastService.h"
#include "streaming/LameManager.h"
#include "streaming/StreamPasswordStore.h"

namespace kestovane {

QuickBroadcastControls::QuickBroadcastControls(BroadcastService& service, UserDefaults& defaults,
    LameLocator locateLame, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_defaults(defaults)
    , m_locateLame(locateLame ? std::move(locateLame) : LameLocator([] { return LameManager::cachedExecutable(); }))
{
    m_defaults.observe(kConfigsKey, this, [this] { loadQuickBroadcastConfigs(); });
    // Needs no reload, because the selection is not cached here.
    m_defaults.observe(kSelectedIdKey, this, [this] { emit changed(); });
    connect(&m_service, &BroadcastService::isStreamingChanged, this, &QuickBroadcastControls::changed);
    connect(&m_service, &BroadcastService::isConnectingChanged, this, &QuickBroadcastControls::changed);
    loadQuickBroadcastConfigs();
}

QString QuickBroadcastControls::storedSelection() const
{
    return m_defaults.stringForKey(kSelectedIdKey).value_or(QString());
}

void QuickBroadcastControls::loadQuickBroadcastConfigs()
{
    std::optional<QList<BroadcastServerConfig>> decoded
        = BroadcastServerConfig::decodeList(m_defaults.stringForKey(kConfigsKey).value_or(QString()));
    // Text that fails to decode empties the list but skips the repair below, so the user's choice
    // is still stored if readable profiles return.
    m_configs = decoded ? std::move(*decoded) : QList<BroadcastServerConfig>();
    if (decoded) {
        const QString selection = storedSelection();
        if (m_configs.isEmpty()) {
            m_defaults.setString(kSelectedIdKey, QString());
        } else if (selection.isEmpty() || selectedIndex() < 0) {
            // Replaces a selection that names no profile, such as the id of a deleted one, with
            // the first profile's id.
            m_defaults.setString(kSelectedIdKey, m_configs.first().idText());
        }
    }
    emit changed();
}

int QuickBroadcastControls::selectedIndex() const
{
    const QString selection = storedSelection();
    for (int i = 0; i < m_configs.size(); ++i) {
        // Compared as exact text, so an id stored in another letter case does not match.
        if (m_configs[i].idText() == selection) {
            return i;
        }
    }
    return -1;
}

std::optional<BroadcastServerConfig> QuickBroadcastControls::selectedQuickBroadcastConfig() const
{
    if (m_configs.isEmpty()) {
        return std::nullopt;
    }
    const int index = selectedIndex();
    // The stored selection can name no listed profile, and -1 must not be used as an index.
    return m_configs[index < 0 ? 0 : index];
}

QString QuickBroadcastControls::selectedBroadcastTitle() const
{
    const std::optional<BroadcastServerConfig> selected = selectedQuickBroadcastConfig();
    return selected ? selected->displayName() : QStringLiteral("No Broadcast Profile");
}

void QuickBroadcastControls::choose(int index)
{
    if (index >= 0 && index < m_configs.size()) {
        m_defaults.setString(kSelectedIdKey, m_configs[index].idText());
    }
}

bool QuickBroadcastControls::isLive() const
{
    // Connecting counts as live, so a second press during a connection attempt ends it instead of
    // starting another.
    return m_service.isStreaming() || m_service.isConnecting();
}

void QuickBroadcastControls::toggleQuickBroadcast()
{
    if (isLive()) {
        m_service.stopStreaming();
    } else {
        startQuickBroadcast();
    }
}

void QuickBroadcastControls::startQuickBroadcast()
{
    const std::optional<BroadcastServerConfig> selected = selectedQuickBroadcastConfig();
    if (!selected) {
        m_service.setStatusText(kNoProfileStatus);
        return;
    }
    // The locator is called for MP3 profiles only. The test stands before the password wait, so a
    // missing encoder is reported at once.
    if (selected->isMP3() && !m_locateLame()) {
        m_service.setStatusText(kLameMissingStatus);
        return;
    }
    // The passwords are read from the keyring at start-up: a Go Live pressed before that read has
    // landed starts when it does.
    if (StreamPasswordStore* passwords = StreamPasswordStore::shared(); passwords && !passwords->isLoaded()) {
        // Repeated presses during the wait register one callback, and so lead to one start.
        if (!m_waitingForPasswords) {
            m_waitingForPasswords = true;
            passwords->whenLoaded(this, [this] {
                m_waitingForPasswords = false;
                // Runs the whole method again rather than going on with the old profile, so a
                // choice made during the wait counts and the encoder is checked again.
                startQuickBroadcast();
            });
        }
        return;
    }
    BroadcastStreamConfig config = selected->streamConfig();
    // An empty password alone does not stop the start, as a profile may have none. Only together
    // with the store's no-keyring status is it reported as unreadable.
    if (config.password.isEmpty() && StreamPasswordStore::shared()
        && StreamPasswordStore::shared()->statusText() == StreamPasswordStore::kNoKeyringStatus) {
        m_service.setStatusText(kPasswordUnreadableStatus);
        return;
    }
    // A run started here without a profile name is labelled as the toolbar's; nothing else differs.
    if (config.name.isEmpty()) {
        config.name = kUnnamedRunName;
    }
    m_service.startStreaming(config);
}

} // namespace kestovane
