#pragma once

#include "platform/views/RoundedPanel.h"
#include "streaming/BroadcastServerConfig.h"

#include <QUuid>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

namespace kestovane {

class BroadcastingPageActions;
class ElidedLabel;
class BroadcastProfileStore;
class LameManager;

// The Broadcasting page's stream card for one profile: format, bit rate, Reconnect, Public, the MP3
// encoder's status while the format is MP3, then the stream's name, genre and description. Edits
// are written through the profile store at once; the format goes through the page's actions,
// which may open the encoder installer.
class BroadcastStreamCard : public RoundedPanel {
    Q_OBJECT
public:
    BroadcastStreamCard(BroadcastProfileStore& profiles, BroadcastingPageActions& actions, LameManager& lame,
        QWidget* parent = nullptr);

    void setProfile(const QUuid& id);
    void refresh();

    QComboBox* formatPicker() const { return m_format; }
    QSpinBox* bitrateStepper() const { return m_bitrate; }
    QCheckBox* reconnectCheckBox() const { return m_reconnect; }
    QCheckBox* publicCheckBox() const { return m_public; }
    ElidedLabel* lameStatus() const { return m_lameStatus; }
    QLineEdit* streamNameField() const { return m_streamName; }
    QLineEdit* genreField() const { return m_genre; }
    QLineEdit* descriptionField() const { return m_description; }

private:
    QWidget* makeHeader();
    QWidget* makeGrid();
    void bind(QCheckBox* box, bool BroadcastServerConfig::*member);

    BroadcastProfileStore& m_profiles;
    BroadcastingPageActions& m_actions;
    LameManager& m_lame;
    QUuid m_id;
    QComboBox* m_format = nullptr;
    QSpinBox* m_bitrate = nullptr;
    QCheckBox* m_reconnect = nullptr;
    QCheckBox* m_public = nullptr;
    ElidedLabel* m_lameStatus = nullptr;
    QLineEdit* m_streamName = nullptr;
    QLineEdit* m_genre = nullptr;
    QLineEdit* m_description = nullptr;
};

} // namespace kestovane
