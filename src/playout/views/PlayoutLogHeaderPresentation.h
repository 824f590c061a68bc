#pragma once

#include "playout/views/PlayoutAutomationState.h"

#include <QColor>
#include <QString>

#include <optional>

namespace kestovane {

class PlayoutEngine;

// What the log panel's header shows, from the engine and the panel's automation state: the four
// transport controls with their titles, colours and when they can act, the header buttons, and
// the three status lines. Colours carry no extra opacity; `backgroundOpacity` is the fill's.
struct PlayoutLogHeaderPresentation {
    struct Control {
        QString symbol;
        QString title;
        QColor color;
        double backgroundOpacity = 0.12;
        bool enabled = true;
        QString help;
    };
    struct Badge {
        QString symbol;
        QColor color;
        QString text;
    };
    struct Progress {
        QString text;
        double value = 0; // 0...1
    };

    Control playStop;
    Control next;
    Control setSegue;
    Control clear;
    Control automation;
    Control shows;
    Control voiceTracks;
    bool automationSwitchOn = false;
    QString automationSwitchHelp;
    std::optional<Badge> badge;
    std::optional<QString> segueScanText;
    std::optional<Progress> automationProgress;
};

// The timing badge for the engine's backtiming text: by how the text begins, "Overrun" red and
// pointing up, "Underrun" orange and pointing down, anything else a green check.
PlayoutLogHeaderPresentation::Badge backtimingBadge(const QString& text);

PlayoutLogHeaderPresentation presentHeader(const PlayoutEngine& engine, const PlayoutAutomationState& automation);
// The same with the engine's backtiming text already at hand: it reads the whole log, so a caller
// that refreshes often keeps it until the rows change.
PlayoutLogHeaderPresentation presentHeader(const PlayoutEngine& engine, const PlayoutAutomationState& automation,
    const std::optional<QString>& backtimingText);

} // namespace kestovane
