#pragma once

#include "settings/views/LameInstallerSheet.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestovane {

class AudioSettings;
class BroadcastConnectionCard;
class BroadcastingPageActions;
class BroadcastLiveStatusCard;
class BroadcastProfileStore;
class BroadcastService;
class BroadcastStreamCard;
class LameManager;

// The settings window's Broadcasting page: its header, the notice of a damaged stored list, the
// server card (the profile picker, add, Enabled, duplicate and delete) over the profiles of a
// BroadcastProfileStore and, given the services, the selected profile's connection, stream and
// live-status cards and the MP3 encoder installer sheet. It keeps no state of its own and redraws
// on the store's changes.
class BroadcastingPage : public QWidget {
    Q_OBJECT
public:
    struct Services {
        BroadcastService& service;
        LameManager& lame;
        AudioSettings& audio;
    };

    explicit BroadcastingPage(BroadcastProfileStore& profiles, std::optional<Services> services = std::nullopt,
        QWidget* parent = nullptr);
    ~BroadcastingPage() override;

    QComboBox* serverPicker() const { return m_picker; }
    QCheckBox* enabledCheckBox() const { return m_enabled; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* duplicateButton() const { return m_duplicate; }
    QPushButton* deleteButton() const { return m_delete; }
    QLabel* unreadableNotice() const { return m_notice; }
    // Null without services or while no profile is selected.
    BroadcastConnectionCard* connectionCard() const { return m_cardsShown ? m_connection : nullptr; }
    BroadcastStreamCard* streamCard() const { return m_cardsShown ? m_stream : nullptr; }
    BroadcastLiveStatusCard* liveStatusCard() const { return m_cardsShown ? m_liveStatus : nullptr; }
    BroadcastingPageActions* actions() const { return m_actions.get(); }
    // The installer sheet while it is shown, else null.
    LameInstallerSheet* lameInstallerSheet() const { return m_lameInstaller; }
    void showLameInstaller();

    void refresh();

private:
    QWidget* makeServerCard();
    void makeCards(QVBoxLayout* column, const Services& services);
    void fillPicker();

    BroadcastProfileStore& m_profiles;
    QLabel* m_notice = nullptr;
    QLabel* m_noServer = nullptr;
    QComboBox* m_picker = nullptr;
    QPushButton* m_add = nullptr;
    QCheckBox* m_enabled = nullptr;
    QPushButton* m_duplicate = nullptr;
    QPushButton* m_delete = nullptr;
    std::optional<Services> m_services;
    std::unique_ptr<BroadcastingPageActions> m_actions;
    BroadcastConnectionCard* m_connection = nullptr;
    BroadcastStreamCard* m_stream = nullptr;
    BroadcastLiveStatusCard* m_liveStatus = nullptr;
    bool m_cardsShown = false;
    QPointer<LameInstallerSheet> m_lameInstaller;
};

} // namespace kestovane
