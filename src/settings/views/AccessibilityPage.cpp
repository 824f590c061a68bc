/*
 * Builds the page from a table, one switch with its help line per entry, and ends with the voice
 * speed slider. Each control receives the defaults and a preference key, so the page keeps no
 * pointers to them and has no code for loading or saving.
 */
#include "settings/views/AccessibilityPage.h"

#include "platform/views/Divider.h"
#include "platform/views/RoundedPanel.h"
#include "settings/views/SettingsRows.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kestovane {

using namespace SettingsRows;

namespace {

QLabel* helpLine(const QString& text)
{
    QLabel* label = textLabel(text, fontOf(10), NamedColor::secondaryLabel);
    // Wrapping lets a long help text grow in height and not force the page wider.
    label->setWordWrap(true);
    return label;
}

} // namespace

AccessibilityPage::AccessibilityPage(UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = pageColumn(this);
    column->addWidget(cardHeader(QStringLiteral("figure.wave"), QStringLiteral("Accessibility")));
    QVBoxLayout* content = nullptr;
    // card() points `content` at the column inside the new card; it is null before this call.
    column->addWidget(card(content));
    column->addStretch(1);
    const struct {
        const char* title;
        const char* help;
        const char* key;
    } toggles[] = {
        // The menu's shortcut for "Read Upcoming Track".
        {"Read out upcoming track", "Shortcut: Ctrl+Alt+U.", "accessibilityReadUpcomingTrackEnabled"},
        {"Auto-announce on track change", "Speaks each new item.", "accessibilityAutoAnnounceTrackChange"},
        {"Show accessibility callouts in player", "Larger current/up-next labels.", "accessibilityShowCallouts"},
        {"Prefer larger controls", "Roomier controls.", "accessibilityPreferLargeControls"},
        {"Reduce visual motion", "Quieter motion.", "accessibilityReduceVisualMotion"},
        {"Increase row contrast", "Clearer row separation.", "accessibilityHighContrastRows"},
    };
    // Table order is screen order. The keys name stored preferences, so renaming one would leave
    // the value saved under the old name unread.
    for (const auto& toggle : toggles) {
        auto* pair = new QWidget;
        auto* pairColumn = new QVBoxLayout(pair);
        pairColumn->setContentsMargins(0, 0, 0, 0);
        // Each switch shares a small widget with its help line, so this narrow gap holds the two
        // together whatever spacing the card uses between entries.
        pairColumn->setSpacing(2);
        pairColumn->addWidget(checkboxToggle(defaults, QString::fromLatin1(toggle.key), QString::fromLatin1(toggle.title)));
        pairColumn->addWidget(helpLine(QString::fromLatin1(toggle.help)));
        content->addWidget(pair);
        // The last switch gets a divider too, which sets it apart from the slider below.
        content->addWidget(makeDivider(nullptr));
    }
    auto* speed = new QWidget;
    auto* speedColumn = new QVBoxLayout(speed);
    speedColumn->setContentsMargins(0, 0, 0, 0);
    speedColumn->setSpacing(8);
    // From 160 to 320 in steps of 5 gives 33 positions.
    speedColumn->addWidget(sliderRow(defaults, QStringLiteral("accessibilityVoiceRateWPM"), QStringLiteral("Voice Speed"),
        fontOf(12, QFont::Medium), 160, 320, 5, QStringLiteral(" wpm")));
    speedColumn->addWidget(helpLine(QStringLiteral("Higher values speak faster.")));
    content->addWidget(speed);
}

} // namespace kestovane
