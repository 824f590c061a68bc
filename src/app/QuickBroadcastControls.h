#pragma once

#include "streaming/BroadcastServerConfig.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace kestovane {

class BroadcastService;
class UserDefaults;

// The toolbar's quick way on air: the streaming server profiles stored under
// "broadcastConfigsJSON", the chosen one under "broadcastSelectedConfigID" (shared with the
// broadcasting settings), and Go Live / Stop on the streaming service. It follows both keys and the
// service, and announces every change that the controls show through changed().
//
// Main thread only.
class QuickBroadcastControls : public QObject {
    Q_OBJECT
public:
    static inline const QString kConfigsKey = QStringLiteral("broadcastConfigsJSON");
    static inline const QString kSelectedIdKey = QStringLiteral("broadcastSelectedConfigID");
    static inline const QString kNoProfileStatus = QStringLiteral("No broadcast profile selected.");
    static inline const QString kUnnamedRunName = QStringLiteral("Toolbar Broadcast");
    static inline const QString kLameMissingStatus = QStringLiteral("MP3 streaming requires LAME. Install it from Settings.");
    static inline const QString kPasswordUnreadableStatus = QStringLiteral(
        "The stream password could not be read (no keyring service): enter it in the Password field of Settings > Broadcasting");

    // Where the MP3 encoder is, or nothing.
    using LameLocator = std::function<std::optional<QString>()>;

    // A null locator reads LameManager's cached result (it never waits on a process). Loads the stored profiles at once.
    QuickBroadcastControls(BroadcastService& service, UserDefaults& defaults, LameLocator locateLame = {},
        QObject* parent = nullptr);

    // Reads the stored profiles again and repairs the stored selection. Unreadable text empties the
    // list and leaves the selection as stored.
    void loadQuickBroadcastConfigs();

    const QList<BroadcastServerConfig>& configs() const { return m_configs; }
    // The profile whose id text equals the stored selection exactly, else the first one.
    std::optional<BroadcastServerConfig> selectedQuickBroadcastConfig() const;
    // The position of the stored selection in the list, or -1 when it names no profile.
    int selectedIndex() const;
    QString selectedBroadcastTitle() const;

    // The profile menu's choice: stores the profile's id text at once.
    void choose(int index);
    // Streaming or connecting.
    bool isLive() const;
    bool canChoose() const { return !m_configs.isEmpty(); }
    // Stop stays possible while live even when every profile is gone, so the toolbar can always end
    // a stream it shows as live.
    bool canToggle() const { return !m_configs.isEmpty() || isLive(); }

    void toggleQuickBroadcast();
    void startQuickBroadcast();

signals:
    void changed();

private:
    QString storedSelection() const;

    BroadcastService& m_service;
    UserDefaults& m_defaults;
    LameLocator m_locateLame;
    QList<BroadcastServerConfig> m_configs;
    bool m_waitingForPasswords = false;
};

} // namespace kestovane
