#pragma once

#include "platform/views/RoundedPanel.h"

#include "streaming/BroadcastServerConfig.h"

#include <QUuid>

class QComboBox;
class QLabel;
class QLineEdit;

namespace kestovane {

class BroadcastProfileStore;

// The Broadcasting page's connection card for one profile: its name and server kind, then host,
// port, mount, user and the source password. Each edit is written through the profile store at
// once; the password goes to the keyring store (see BroadcastProfileStore), and the keyring's
// status line shows under it when there is one.
class BroadcastConnectionCard : public RoundedPanel {
    Q_OBJECT
public:
    explicit BroadcastConnectionCard(BroadcastProfileStore& profiles, QWidget* parent = nullptr);

    void setProfile(const QUuid& id);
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
};

} // namespace kestovane
