/*
 * Works out everything a log row shows from three inputs: the item, its place flags and the time
 * passed in. presentRow is the way in; it fills the result field by field, taking the background,
 * status bar, buttons and countdown from the helpers above it. Nothing here keeps state or reads
 * the clock, so a countdown moves on only when the row is presented again with a later time. Two
 * inputs tell whether a row is playing, the item's status and the isCurrentlyPlaying flag, and
 * different fields follow different ones, so the caller has to keep them in step.
 */
#include "playout/views/PlayoutRowPresentation.h"

#include "platform/views/NamedColor.h"
#include "playout/DurationText.h"

#include <cmath>

namespace kestovane {

namespace {

using Status = PlayoutItem::PlayoutStatus;

// The order of the tests sets the priority: selection wins over the overlay tint, and that wins
// over the status. A selected overlay row is therefore accent coloured, and its pink remains in
// the status bar.
QColor rowBackground(const PlayoutItem& item, const PlayoutRowInputs& inputs)
{
    if (inputs.isSelected) {
        return namedColor(NamedColor::accent, inputs.isCurrentlyPlaying ? 0.24 : 0.16);
    }
    if (inputs.isOverlayAttachment) {
        return namedColor(NamedColor::pink, item.status == Status::playing ? 0.18 : 0.08);
    }
    switch (item.status) {
    case Status::queued:
        return namedColor(NamedColor::white, 0.045);
    case Status::playing:
        return namedColor(NamedColor::blue, 0.18);
    case Status::played:
        return namedColor(NamedColor::white, 0.025);
    }
    // Reached only by a status that no case names; a default QColor is invalid.
    return {};
}

QColor statusBarColor(const PlayoutItem& item, bool isOverlayAttachment)
{
    // Overlays have a bar in every status, while a queued ordinary item has a transparent one.
    if (isOverlayAttachment) {
        return namedColor(NamedColor::pink, item.status == Status::played ? 0.25 : 0.78);
    }
    switch (item.status) {
    case Status::queued:
        return Qt::transparent;
    case Status::playing:
        return namedColor(NamedColor::blue);
    case Status::played:
        return namedColor(NamedColor::secondaryLabel, 0.3);
    }
    return Qt::transparent;
}

// Seconds from `from` to `to`, to the millisecond.
double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    // Negative when `to` lies before `from`, which the countdown relies on to tell late items.
    // Dividing as double keeps the fraction: 1500 ms gives 1.5.
    return double(from.msecsTo(to)) / 1000.0;
}

// The buttons come out in a fixed order: overlay, stop point, ducking. The ducking toggle needs
// both the row's flag and an item that is a voice track.
QList<PlayoutRowPresentation::ButtonLook> rowButtons(const PlayoutItem& item, const PlayoutRowInputs& inputs)
{
    using Button = PlayoutRowPresentation::Button;
    QList<PlayoutRowPresentation::ButtonLook> buttons;
    if (inputs.hasEditOverlay) {
        buttons.append({Button::editOverlay, QStringLiteral("slider.horizontal.3"), namedColor(NamedColor::pink),
            QStringLiteral("Edit overlay timing and ducking")});
    }
    if (inputs.hasStopAfterToggle) {
        buttons.append(item.stopAfter
                ? PlayoutRowPresentation::ButtonLook{Button::stopAfter, QStringLiteral("flag.fill"),
                      namedColor(NamedColor::orange),
                      QStringLiteral("Stop point enabled. Playout will pause here until you press Next.")}
                : PlayoutRowPresentation::ButtonLook{Button::stopAfter, QStringLiteral("flag"),
                      namedColor(NamedColor::secondaryLabel),
                      QStringLiteral("Enable stop point to pause playout here until Next is pressed.")});
    }
    if (inputs.hasVoiceTrackDuckingToggle && item.isVoiceTrack) {
        buttons.append(item.voiceTrackDuckingEnabled
                ? PlayoutRowPresentation::ButtonLook{Button::voiceTrackDucking, QStringLiteral("arrow.down.circle.fill"),
                      namedColor(NamedColor::orange), QStringLiteral("Voice track ducking is enabled for this break.")}
                : PlayoutRowPresentation::ButtonLook{Button::voiceTrackDucking, QStringLiteral("arrow.down.circle"),
                      namedColor(NamedColor::secondaryLabel),
                      QStringLiteral("Enable live-style ducking under this voice track.")});
    }
    return buttons;
}

} // namespace

QString formatRowStartTime(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

std::optional<QString> countdownText(const PlayoutItem& item, const QDateTime& now)
{
    switch (item.status) {
    case Status::queued: {
        if (!item.scheduledTime) {
            return std::nullopt;
        }
        const double ahead = secondsBetween(now, *item.scheduledTime);
        // Half a second of lateness is tolerated before the text changes over: an item 0.4 s late
        // still reads "in", one 0.6 s late reads "+".
        if (ahead >= -0.5) {
            return QStringLiteral("in ") + formatMinutesSeconds(ahead);
        }
        return QStringLiteral("+") + formatMinutesSeconds(std::fabs(ahead));
    }
    case Status::playing: {
        // Both a missing duration and one that durationSeconds can't turn into a number end up as
        // "ON AIR".
        const std::optional<double> length = item.duration ? durationSeconds(*item.duration) : std::nullopt;
        if (!length) {
            return QStringLiteral("ON AIR");
        }
        // Without a start time the elapsed time is zero, so the full length is shown and does not
        // run down.
        const QDateTime start = item.scheduledTime.value_or(now);
        // A length of 180 s started 30 s ago leaves 150, shown as "-2:30". An item that overruns
        // its length stays at zero instead of counting on.
        const double remaining = std::max(0.0, *length - secondsBetween(start, now));
        return QStringLiteral("-") + formatMinutesSeconds(remaining);
    }
    case Status::played:
        return std::nullopt;
    }
    return std::nullopt;
}

PlayoutRowPresentation presentRow(const PlayoutItem& item, const PlayoutRowInputs& inputs, const QDateTime& now)
{
    const bool played = item.status == Status::played;
    PlayoutRowPresentation row;
    row.background = rowBackground(item, inputs);
    row.outline = inputs.isSelected ? namedColor(NamedColor::accent, 0.48) : namedColor(NamedColor::white, 0.06);
    row.statusBar = statusBarColor(item, inputs.isOverlayAttachment);
    row.statusBarWidth = inputs.isOverlayAttachment ? 4 : 3;
    row.showsTurnArrow = inputs.isOverlayAttachment;

    if (item.scheduledTime) {
        row.timeText = formatRowStartTime(*item.scheduledTime);
        row.timeIsScheduled = true;
        // The on-air colour matches the status bar: pink for an overlay, blue otherwise.
        row.timeColor = inputs.isCurrentlyPlaying
            ? namedColor(inputs.isOverlayAttachment ? NamedColor::pink : NamedColor::blue)
            : namedColor(NamedColor::secondaryLabel);
    } else {
        // timeIsScheduled keeps its default of false here, which tells the painter that this is a
        // placeholder.
        row.timeText = QStringLiteral("--:--:--");
        row.timeColor = namedColor(NamedColor::secondaryLabel, 0.4);
    }
    // The text follows the item's status, while the colour below follows isCurrentlyPlaying.
    row.countdown = countdownText(item, now);
    row.countdownColor = inputs.isCurrentlyPlaying ? namedColor(NamedColor::blue, 0.9) : namedColor(NamedColor::secondaryLabel, 0.85);

    row.kindSymbol = item.isImaging() ? QStringLiteral("waveform") : QStringLiteral("music.note");
    row.tileOpacity = played ? 0.4 : 1.0;
    row.title = item.title;
    row.titleColor = played ? namedColor(NamedColor::secondaryLabel) : namedColor(NamedColor::primaryLabel);
    row.titleStruckThrough = played;
    // An empty artist counts as none, so the field is either unset or has text to draw.
    if (item.artist && !item.artist->isEmpty()) {
        row.artist = item.artist;
    }
    // The badge depends on the item alone, so a voice track shows its ducking state even in a row
    // that offers no toggle for it.
    if (item.isVoiceTrack) {
        row.badges.append(item.voiceTrackDuckingEnabled
                ? PlayoutRowPresentation::Badge{QStringLiteral("VT Duck"), namedColor(NamedColor::orange)}
                : PlayoutRowPresentation::Badge{QStringLiteral("Voice Track"), namedColor(NamedColor::secondaryLabel)});
    }
    if (inputs.isOverlayAttachment) {
        // An offset that was not supplied shows as 0.0. The text has one decimal, so 12.34 becomes
        // "+12.3s".
        row.badges.append({QString::asprintf("Overlay @ +%.1fs", inputs.overlayOffsetSeconds.value_or(0.0)),
            namedColor(NamedColor::pink)});
    }
    row.buttons = rowButtons(item, inputs);
    if (item.duration && !item.duration->isEmpty()) {
        row.duration = item.duration;
    }
    row.showsSpeaker = inputs.isCurrentlyPlaying;
    return row;
}

} // namespace kestovane
