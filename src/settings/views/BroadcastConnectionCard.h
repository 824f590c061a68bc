#pragma once

#include "platform/views/RoundedPanel.h"

#include "streaming/BroadcastServerConfig.h"

#include <QPointer>
#include <QUuid>

class QComboBox;
class QLabel;
class QLineEdit;

namespace kestovane {

class BroadcastProfileStore;
class BroadcastService;

// The Broadcasting page's connection card for one profile: its name and server kind, then host,
// port, mount, user and the source password. Each edit is written through the profile store at
// once; the password goes to the keyring store (see BroadcastProfileStore), and the keyring's
// status line shows under it when there is one. While the service runs, connects or waits to
// reconnect with its own copy of this profile, a password changed here is used from the next
// Start, and the line under the field says so.
class BroadcastConnectionCard : public RoundedPanel {
    Q_OBJECT
public:
    static inline const QString kPasswordFromNextStartText
        = QStringLiteral("The stream in progress keeps the password it started with; this one is used from the next Start.");

    explicit BroadcastConnectionCard(BroadcastProfileStore& profiles, QWidget* parent = nullptr);

    void setProfile(const QUuid& id);
    // The stream whose running copy of the profile the password line speaks of (held weakly).
    void setBroadcastService(BroadcastService* service);
    void refresh();

    QLineEdit* nameField() const { return m_name; }
    QComboBox* providerPicker() const { return m_provider; }
    QLineEdit* hostField() const { return m_host; }
    QLineEdit* portField() const { return m_port; }
    QLineEdit* mountField() const { return m_mount; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QLabel* passwordStatus() const { return m_passwordStatus; }

private:
    QWidget* makeHeader();
    QWidget* makeGrid();
    void refreshPasswordStatus();

    BroadcastProfileStore& m_profiles;
    QUuid m_id;
    QLineEdit* m_name = nullptr;
    QComboBox* m_provider = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_mount = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLabel* m_passwordStatus = nullptr;
    QPointer<BroadcastService> m_service;
};

} // namespace kestovane
