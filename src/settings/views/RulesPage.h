#pragma once

#include <QWidget>

class QPushButton;

namespace kestovane {

class UserDefaults;

// The settings window's Rules page: the seven add-to-log and auto-remove preferences, each
// control bound straight to its key and following it, so the wizard's writes and the two buttons'
// show at once. The engine reads the keys at each use; the page keeps nothing. Main thread only.
class RulesPage final : public QWidget {
    Q_OBJECT
public:
    explicit RulesPage(UserDefaults& defaults, QWidget* parent = nullptr);

    // "Recommended Defaults": the values a fresh installation starts with.
    static void writeRecommendedDefaults(UserDefaults& defaults);
    // "Disable All": every rule off; the two windows keep their minutes.
    static void disableAllRules(UserDefaults& defaults);

    QPushButton* recommendedButton() const { return m_recommended; }
    QPushButton* disableAllButton() const { return m_disableAll; }

private:
    QWidget* makeQueueCard();
    QWidget* makeSeparationCard();
    QWidget* makeButtonsCard();

    UserDefaults& m_defaults;
    QPushButton* m_recommended = nullptr;
    QPushButton* m_disableAll = nullptr;
};

} // namespace kestovane
