/*
 * Supplies the release notes compiled into the program and the text that names the running
 * version. The notes are one constant list, built on the first request and handed out by
 * reference. The version text is put together by the two-argument function from whatever parts are
 * present; the function without arguments only feeds it the values fixed when the program was
 * built. Nothing here reads files or the network, so both are there at once and offline.
 */
#include "settings/ChangelogEntry.h"

#ifndef KESTOVANE_BUILD_NUMBER
// Takes effect only when the build defines no number of its own, so that the literal in
// appVersionText() still compiles. A value defined by the build must be a quoted string as well,
// because QStringLiteral accepts nothing but a literal.
#define KESTOVANE_BUILD_NUMBER ""
#endif

namespace kestovane {

// Picks the wording by which parts are left after trimming. With " 1.2.6 " and a build of two
// spaces, the second part trims to nothing, so the first test fails and the next one gives
// "Version 1.2.6" without empty brackets.
QString appVersionText(const QString& shortVersion, const QString& build)
{
    const QString version = shortVersion.trimmed();
    const QString number = build.trimmed();
    // The test for both parts has to come first: the version-only test below is also true when
    // both are there, and would drop the build number.
    if (!version.isEmpty() && !number.isEmpty()) {
        return QStringLiteral("Version ") + version + QStringLiteral(" (") + number + QLatin1Char(')');
    }
    if (!version.isEmpty()) {
        return QStringLiteral("Version ") + version;
    }
    // Reached only without a version, so the build number stands alone here and needs no brackets.
    if (!number.isEmpty()) {
        return QStringLiteral("Build ") + number;
    }
    // Both parts were blank. The caller still gets a readable line, so the result is never empty.
    return QStringLiteral("Version unavailable");
}

// Overload for the running program; the two-argument form stays free of build settings and can be
// called with other values.
QString appVersionText()
{
    // KESTOVANE_VERSION has no fallback in this file, so a build that does not define it stops
    // compiling here instead of showing a wrong version.
    return appVersionText(QStringLiteral(KESTOVANE_VERSION), QStringLiteral(KESTOVANE_BUILD_NUMBER));
}

// A new release goes at the top with a version no other entry has, since the version identifies
// the entry. The date is display text, not a date to parse or sort by: "May 2026" appears twice,
// and others are labels such as "Initial Release". Long lines are split into neighbouring literals
// that the compiler joins, so the 1.2.6 entry has four changes written as six literals. A comma
// added at such a split would make two changes out of one, and dropping the space before the
// closing quote would run two words together.
const QList<ChangelogEntry>& builtInChangelog()
{
    // Lines about macOS-only machinery carry their Linux counterpart, or are left out where there is none.
    static const QList<ChangelogEntry> entries{
        {"1.2.6", "Current Build",
            {"Fixed aircheck recording so it writes the same final on-air mix used by broadcast and Hear On-Air.",
                "Routed mic foldback through the processed microphone chain so gain, EQ, compression, limiter, and output "
                "boost are audible while adjusting sliders.",
                "Made voice tracks record from the same processed microphone chain used on air, including muted sections "
                "as silence to preserve timing.",
                "Improved microphone setting responsiveness while moving compressor and mic processing controls."}},
        {"1.2.5", "May 28, 2026",
            {"Fixed edited voice-track trims so playout applies the same clipped start and end that the segue editor shows.",
                "Kept edited voice-track clips in the current log synchronized when a saved voice track is trimmed again.",
                "Made Track B gain carry forward as that item's Track A gain in the next segue editor."}},
        {"1.1.0", "May 2026",
            {"Added documentation links during onboarding and from Settings.",
                "Expanded the website manual with onboarding steps, search, navigation, and keyboard shortcuts.",
                "Improved the website documentation and articles layout."}},
        {"1.0.7", "May 2026",
            {"Improved scrolling performance in microphone and audio routing settings.",
                "Made the Settings window resizable while keeping the same default size.",
                "Overlay segues now automatically place the shorter item over the longer item, including "
                "song-then-imaging workflows.",
                "Stopped hotspot waveform previews from auto-zooming to trims.",
                "Reduced hotspot trim handle thickness for more precise editing."}},
        {"1.0.6", "May 14, 2026",
            {"Requested microphone access again when Kestovane becomes active while input is enabled.",
                "Added a View menu option to fully hide or restore the on-air safety center.",
                "Added Ctrl+/ to play when stopped or advance when already playing.",
                "Shortened muted microphone status text."}},
        {"1.0.4", "May 13, 2026",
            {"Restored the expected Kestovane entry among the recording streams of the desktop's sound settings."}},
        {"1.0.3", "May 13, 2026",
            {"Stopped forcing the sound server to convert microphone input before delivery so USB interfaces can "
             "provide native buffers.",
                "Kept Kestovane's internal manual normalization path for interface formats that the sound server cannot "
                "convert cleanly."}},
        {"1.0.2", "May 13, 2026",
            {"Bypassed the sound server's conversion for microphone capture and normalized interface buffers manually "
             "for USB devices such as the Volt 176.",
                "Restored live input signal from interfaces whose capture format descriptor could not be converted by "
                "the resampler."}},
        {"1.0.1", "May 13, 2026",
            {"Fixed microphone capture from 48 kHz audio interfaces so live input meters, broadcast, and recordings "
             "receive signal reliably.",
                "Improved muted input feedback so visible signal is easier to distinguish from a dead capture path."}},
        {"1.0", "May 13, 2026",
            {"Stabilized the shared on-air audio path so recording, Hear On-Air, and broadcast use the same final mix.",
                "Reduced broadcast and microphone queue latency and prevented old audio from building up during live "
                "monitoring.",
                "Removed the separate recording mirror engine to avoid drift, buffering, and mismatched recording audio.",
                "Improved Hear On-Air isolation so the direct deck monitor and raw mic foldback do not layer over the "
                "broadcast mix.",
                "Optimized audio tap and microphone capture work to reduce callback pressure during live use.",
                "Cleaned up default mic ambience for clearer dynamic-mic gain staging."}},
        {"0.5", "Current Build",
            {"Expanded Auto Scheduler with Spotify public playlist matching and improved progress feedback.",
                "Added Spotify order preference, strict artist-aware track matching, and partial-fill reporting when a "
                "full target cannot be reached.",
                "Added imaging keyword ignore filters for time-sensitive sweepers.",
                "Improved schedule apply performance and restored explicit segue-calculation progress.",
                "Added microphone-path recording pipeline improvements to reduce lag and improve capture reliability.",
                "Started broadcasting support with multi-server Icecast/Shoutcast configuration profiles in Settings.",
                "Added desktop feedback submission flow for direct product feedback."}},
        {"0.1.2", "Previous Build",
            {"Added now playing text-file export with TXT and RTF support.",
                "Added a radio-style on-air strip with album art, timers, up next, and seek control.",
                "Added lightweight music library search, genre filtering, and simple sorting.",
                "Added normalized genre categories to reduce duplicate genre clutter.",
                "Added an Appearance section for waveform mode, library widths, and accent colors.",
                "Fixed now-playing export refresh behavior and immediate writes after choosing a file.",
                "Fixed playout-log segue persistence and overlap scheduling after async silence scans.",
                "Fixed restored playout-log items so artwork can persist and repopulate after relaunch.",
                "Fixed music and imaging library width controls so they apply to real table columns."}},
        {"0.1.1", "Recent Update",
            {"Added now playing export settings and song-only file updates.",
                "Added waveform scrubbing for the currently playing track.",
                "Added color-customizable preview badges, playout highlights, and segue accents.",
                "Added simple genre metadata import and a Genre column in the music library."}},
        {"0.1.0", "Initial Release",
            {"Initial release.", "Music and imaging libraries with metadata import.",
                "Playout log with two-deck playback engine.", "Segue editor with waveform visualization and overlap controls.",
                "Automatic silence scan and overlap detection.", "Rules, routing, and core settings."}},
    };
    // The list is a function-local static, so the reference stays good until the program ends, and
    // its first construction is guarded by the language when several threads ask at once. A caller
    // who wants to change the list has to copy it; the copy shares its data until it is modified.
    return entries;
}

} // namespace kestovane
