#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kestovane {

class BroadcastProfileStore;

// The settings window's Broadcasting page: its header, the notice of a damaged stored list, and
// the server card (the profile picker, add, Enabled, duplicate and delete) over the profiles of a
// BroadcastProfileStore. It keeps no state of its own and redraws on the store's changes.
class BroadcastingPage : public QWidget {
    Q_OBJECT
public:
    explicit BroadcastingPage(BroadcastProfileStore& profiles, QWidget* parent = nullptr);

    QComboBox* serverPicker() const { return m_picker; }
    QCheckBox* enabledCheckBox() const { return m_enabled; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* duplicateButton() const { return m_duplicate; }
    QPushButton* deleteButton() const { return m_delete; }
    QLabel* unreadableNotice() const { return m_notice; }

    void refresh();

private:
    QWidget* makeServerCard();
    void fillPicker();

    BroadcastProfileStore& m_profiles;
    QLabel* m_notice = nullptr;
    QLabel* m_noServer = nullptr;
    QComboBox* m_picker = nullptr;
    QPushButton* m_add = nullptr;
    QCheckBox* m_enabled = nullptr;
    QPushButton* m_duplicate = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace kestovane
