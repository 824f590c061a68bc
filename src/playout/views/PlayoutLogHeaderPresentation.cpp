/*
 * Maps the engine's state and the automation state to plain values for the header, without
 * touching widgets. The shorter presentHeader() fetches the backtiming text and hands over to the
 * longer one, which fills in the controls and then the status lines. A status line that does not
 * apply stays an empty optional, which PlayoutLogHeaderView::present() turns into a hidden line.
 */
#include "playout/views/PlayoutLogHeaderPresentation.h"

#include "platform/views/NamedColor.h"
#include "playout/PlayoutEngine.h"
#include "playout/engine/Decks.h"
#include "playout/engine/PlayoutSchedule.h"

#include <algorithm>

namespace kestovane {

namespace {

using Control = PlayoutLogHeaderPresentation::Control;

} // namespace

// The match is case-sensitive and looks at the beginning only; the text itself is carried into the
// badge unchanged.
PlayoutLogHeaderPresentation::Badge backtimingBadge(const QString& text)
{
    if (text.startsWith(QLatin1String("Overrun"))) {
        return {QStringLiteral("arrow.up.right.circle.fill"), namedColor(NamedColor::red), text};
    }
    if (text.startsWith(QLatin1String("Underrun"))) {
        return {QStringLiteral("arrow.down.right.circle.fill"), namedColor(NamedColor::orange), text};
    }
    return {QStringLiteral("checkmark.circle.fill"), namedColor(NamedColor::green), text};
}

PlayoutLogHeaderPresentation presentHeader(const PlayoutEngine& engine, const PlayoutAutomationState& automation)
{
    // The backtiming text is worked out anew on each call of this overload.
    return presentHeader(engine, automation, engine.schedule().backtimingStatusText());
}

PlayoutLogHeaderPresentation presentHeader(const PlayoutEngine& engine, const PlayoutAutomationState& automation,
    const std::optional<QString>& backtimingText)
{
    const bool hasItems = !engine.items().isEmpty();
    PlayoutLogHeaderPresentation header;
    // Both faces of the button depend on the log having items; isPlaying() chooses only the
    // symbol, title and colour.
    header.playStop = engine.isPlaying()
        ? Control{QStringLiteral("stop.fill"), QStringLiteral("Stop"), namedColor(NamedColor::red), 0.15, hasItems, {}}
        : Control{QStringLiteral("play.fill"), QStringLiteral("Play"), namedColor(NamedColor::green), 0.15, hasItems, {}};
    // Next depends on a current item, not on playback running, so it is not tied to the Play/Stop
    // face.
    header.next = {QStringLiteral("forward.fill"), QStringLiteral("Next"), namedColor(NamedColor::blue), 0.12,
        engine.hasCurrentItem(), {}};
    // Setting a segue needs a playback position still ahead of the active item's end, hence the
    // question to the decks.
    header.setSegue = {QStringLiteral("flag.fill"), QStringLiteral("Set Segue"), namedColor(NamedColor::orange), 0.14,
        engine.decks().isActiveItemBeforeEnd(),
        QStringLiteral("Set the current playback position as the segue point and start the next item. "
                       "Shortcut: Ctrl+Shift+S.")};
    header.clear = {QStringLiteral("trash"), QStringLiteral("Clear"), namedColor(NamedColor::secondaryLabel), 0.12,
        hasItems, {}};

    // The button stays enabled in both states; only the symbol and colour tell them apart.
    header.automation = automation.enabled
        ? Control{QStringLiteral("antenna.radiowaves.left.and.right.circle.fill"), QStringLiteral("Automation"),
              namedColor(NamedColor::green), 0.13, true, {}}
        : Control{QStringLiteral("antenna.radiowaves.left.and.right.circle"), QStringLiteral("Automation"),
              namedColor(NamedColor::secondaryLabel), 0.13, true, {}};
    header.shows = {QStringLiteral("rectangle.stack.badge.person.crop"), QStringLiteral("Shows"),
        namedColor(NamedColor::accent), 0.13, true, {}};
    header.voiceTracks = {QStringLiteral("mic.badge.plus"), QStringLiteral("Voice Tracks"),
        namedColor(NamedColor::orange), 0.13, true, {}};
    // The switch takes its state and tooltip from the same flag as the button above, so the three
    // agree. The tooltip names what a click would do, not the present state.
    header.automationSwitchOn = automation.enabled;
    header.automationSwitchHelp = automation.enabled ? QStringLiteral("Turn automation off") : QStringLiteral("Turn automation on");

    if (backtimingText) {
        header.badge = backtimingBadge(*backtimingText);
    }
    // A running scan without progress text still gets a line, with a general text in its place.
    if (engine.isSegueScanRunning()) {
        header.segueScanText = engine.segueScanProgressText().isEmpty() ? QStringLiteral("Scanning segues")
                                                                         : engine.segueScanProgressText();
    }
    if (automation.isBuilding) {
        // The value is held to 0...1 because the view scales it to a bar of 0 to 1000: 1.2 becomes
        // 1.0, a full bar.
        header.automationProgress = PlayoutLogHeaderPresentation::Progress{
            automation.progressText.isEmpty() ? QStringLiteral("Working") : automation.progressText,
            std::clamp(automation.progressValue, 0.0, 1.0)};
    }
    return header;
}

} // namespace kestovane
