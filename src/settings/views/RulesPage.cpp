/*
 * Builds the rules page from rows that are each given the preferences store and a key, so that the
 * page itself holds no rule values. The queue card has plain switches, and the separation card
 * pairs each switch with a number of minutes. The two buttons write a fixed set of values to the
 * same store and do not touch the controls, which pick up the change through their keys.
 */
#include "settings/views/RulesPage.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/views/Divider.h"
#include "platform/views/RoundedPanel.h"
#include "settings/views/SettingsRows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestovane {

using namespace SettingsRows;

namespace {

// These strings are the names under which the values are stored. Changing one would leave an
// existing setting behind under its old name, and other readers of that key would no longer see
// this page's changes.
const QString kAutoRemovePlayed = QStringLiteral("ruleAutoRemovePlayed");
const QString kAvoidDuplicateQueued = QStringLiteral("ruleAvoidDuplicateQueued");
const QString kNoConsecutiveImaging = QStringLiteral("ruleNoConsecutiveImaging");
const QString kPreventSameArtist = QStringLiteral("rulePreventSameArtist");
const QString kArtistMinutes = QStringLiteral("ruleArtistMinutes");
const QString kPreventSameTitle = QStringLiteral("rulePreventSameTitle");
const QString kTitleMinutes = QStringLiteral("ruleTitleMinutes");

QLabel* sectionTitle(const QString& text)
{
    return textLabel(text, fontOf(12, QFont::DemiBold), NamedColor::primaryLabel);
}

// The toggle with its help line, then the window row indented under it.
QWidget* separationBlock(UserDefaults& defaults, const QString& toggleKey, const QString& minutesKey, const QString& title,
    const QString& help)
{
    // The minutes row takes its own key first and the switch's key second. All the keys are
    // QString, so swapping two of them would still compile and bind the controls to the wrong
    // settings.
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(toggleRow(defaults, toggleKey, title, help));
    QWidget* window = minutesStepperRow(defaults, minutesKey, toggleKey);
    // The margin is set on the widget and not on its layout, so it adds to whatever margins the
    // row's own layout has.
    window->setContentsMargins(22, 0, 0, 0);
    column->addWidget(window);
    return block;
}

} // namespace

// Only a reference to the store is kept, and the button handlers use it on every click, so the
// store must outlive the page.
RulesPage::RulesPage(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_defaults(defaults)
{
    QVBoxLayout* column = pageColumn(this);
    column->addWidget(cardHeader(QStringLiteral("checkmark.shield"), QStringLiteral("Rules")));
    column->addWidget(makeQueueCard());
    column->addWidget(makeSeparationCard());
    column->addWidget(makeButtonsCard());
    column->addStretch(1);
}

// The three switches are independent: each writes its own key, and none of them enables or
// disables another.
QWidget* RulesPage::makeQueueCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* surface = card(content);
    content->addWidget(sectionTitle(QStringLiteral("Queue Behavior")));
    content->addWidget(toggleRow(m_defaults, kAutoRemovePlayed, QStringLiteral("Auto-remove played items"),
        QStringLiteral("Immediately remove tracks from the log after they finish.")));
    content->addWidget(toggleRow(m_defaults, kAvoidDuplicateQueued, QStringLiteral("Block duplicate files in queue"),
        QStringLiteral("Prevents adding the same file URL twice unless overridden.")));
    content->addWidget(toggleRow(m_defaults, kNoConsecutiveImaging, QStringLiteral("Block consecutive imaging"),
        QStringLiteral("Stops back-to-back imaging items (sweepers, promos, etc.).")));
    return surface;
}

// Artist and title use the same kind of block with separate keys, so each rule has its own switch
// and its own minutes.
QWidget* RulesPage::makeSeparationCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* surface = card(content);
    content->addWidget(sectionTitle(QStringLiteral("Rotation Separation")));
    content->addWidget(separationBlock(m_defaults, kPreventSameArtist, kArtistMinutes,
        QStringLiteral("Artist repeat protection"), QStringLiteral("Blocks adding a track if that artist played recently.")));
    content->addWidget(makeDivider(nullptr));
    content->addWidget(separationBlock(m_defaults, kPreventSameTitle, kTitleMinutes,
        QStringLiteral("Title repeat protection"), QStringLiteral("Blocks adding a track if the same title played recently.")));
    return surface;
}

QWidget* RulesPage::makeButtonsCard()
{
    QVBoxLayout* content = nullptr;
    QWidget* surface = card(content);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_recommended = new QPushButton(QStringLiteral("Recommended Defaults"));
    // In a dialog, Enter presses the default button, so there it would write the recommended
    // values.
    m_recommended->setDefault(true);
    m_disableAll = new QPushButton(QStringLiteral("Disable All"));
    row->addWidget(m_recommended);
    row->addWidget(m_disableAll);
    row->addStretch(1);
    content->addLayout(row);
    // The page is the context object of both connections, so they end with it and the captured
    // pointer is not used after its destruction.
    connect(m_recommended, &QPushButton::clicked, this, [this] { writeRecommendedDefaults(m_defaults); });
    connect(m_disableAll, &QPushButton::clicked, this, [this] { disableAllRules(m_defaults); });
    return surface;
}

// Writes all seven keys, so every earlier choice on this page is replaced. Auto-remove, the
// duplicate block and a 15 minute artist window end up on; the title and imaging rules end up off.
void RulesPage::writeRecommendedDefaults(UserDefaults& defaults)
{
    defaults.setBool(kAutoRemovePlayed, true);
    defaults.setBool(kPreventSameArtist, true);
    defaults.setInteger(kArtistMinutes, 15);
    defaults.setBool(kPreventSameTitle, false);
    // The title window is set although its rule is off, so switching that rule on later starts
    // from 15 minutes and not from an older value.
    defaults.setInteger(kTitleMinutes, 15);
    defaults.setBool(kNoConsecutiveImaging, false);
    defaults.setBool(kAvoidDuplicateQueued, true);
}

// Clears only the five switches. An artist window of 45 minutes, for example, is still 45 when
// that rule is switched on again.
void RulesPage::disableAllRules(UserDefaults& defaults)
{
    // A new rule's switch has to be added to this list as well as to the recommended values, or
    // "Disable All" would leave it on.
    for (const QString& key : {kAutoRemovePlayed, kPreventSameArtist, kPreventSameTitle, kNoConsecutiveImaging, kAvoidDuplicateQueued}) {
        defaults.setBool(key, false);
    }
}

} // namespace kestovane
