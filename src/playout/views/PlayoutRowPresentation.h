#pragma once

#include "playout/PlayoutItem.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kestovane {

// The "HH:mm:ss" start time every row shows, in local time. One format for the whole log.
QString formatRowStartTime(const QDateTime& time);

// The second line of a row's time column: "in 2:05" or "+0:01" for a queued item with a start
// time, "-2:30" (time left) or "ON AIR" for the item playing, nothing otherwise.
std::optional<QString> countdownText(const PlayoutItem& item, const QDateTime& now);

// What one log row shows, worked out from the item and its place in the list, so the painter
// only draws and a test can read every decision. Colours carry their opacity.
struct PlayoutRowPresentation {
    enum class Button { editOverlay, stopAfter, voiceTrackDucking };
    struct Badge {
        QString text;
        QColor color;
        friend bool operator==(const Badge&, const Badge&) = default;
    };
    struct ButtonLook {
        Button button = Button::stopAfter;
        QString symbol;
        QColor color;
        QString help;
    };

    QColor background;
    QColor outline;
    QColor statusBar;
    int statusBarWidth = 3;
    bool showsTurnArrow = false; // an overlay attachment, indented 18 more
    QString timeText;
    QColor timeColor;
    bool timeIsScheduled = false; // medium weight; "--:--:--" is regular
    std::optional<QString> countdown;
    QColor countdownColor;
    QString kindSymbol;
    double tileOpacity = 1.0;
    QString title;
    QColor titleColor;
    bool titleStruckThrough = false;
    std::optional<QString> artist;
    QList<Badge> badges;
    QList<ButtonLook> buttons;
    std::optional<QString> duration;
    bool showsSpeaker = false;
};

// The inputs of one row (the log list's entry decides them).
struct PlayoutRowInputs {
    bool isCurrentlyPlaying = false;
    bool isSelected = false;
    bool isOverlayAttachment = false;
    std::optional<double> overlayOffsetSeconds;
    bool hasStopAfterToggle = true;
    bool hasVoiceTrackDuckingToggle = false;
    bool hasEditOverlay = false;
};

PlayoutRowPresentation presentRow(const PlayoutItem& item, const PlayoutRowInputs& inputs, const QDateTime& now);

} // namespace kestovane
