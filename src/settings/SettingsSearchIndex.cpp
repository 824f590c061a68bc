/*
 * Answers the settings search from a constant table that ties each group of settings to the page
 * holding it. A query runs through filteredItems, which has items turn the table into full search
 * items, flattens each one with haystack and keeps those containing the query. No state survives
 * between calls except the table itself. The page title comes from the section data, so renaming a
 * page also changes what its entries answer to.
 */
#include "settings/SettingsSearchIndex.h"

namespace kestovane::SettingsSearchIndex {

namespace {

// The constant part of a search item. It has no id, because items creates one for each item it
// builds. The texts are read as UTF-8 there, so non-ASCII wording must be saved in that encoding.
struct Entry {
    const char* title;
    const char* summary;
    SettingsSection section;
    const char* icon;
    // A keyword may hold several words, such as "dead air", and is matched as written, including
    // its inner space.
    QStringList keywords;
};

// The order of the rows is the order of the search results, so moving a row changes what the user
// sees first. A row's section decides both the page that opens and the page title that is
// searched.
const QList<Entry>& entries()
{
    using S = SettingsSection;
    static const QList<Entry> table{
        {"Setup Dashboard", "Common first-run tasks, setup status, and reset controls.", S::general, "checklist",
            {"general", "setup", "reset", "onboarding", "start"}},
        {"Reset Kestovane", "Clear saved settings and relaunch into onboarding.", S::general, "arrow.counterclockwise",
            {"reset", "clear", "factory", "onboarding", "restart"}},
        {"Wipe All App Data", "Delete Kestovane settings, caches, local app data, and quit.", S::general, "trash",
            {"wipe", "delete", "clear", "data", "cache", "quit", "factory"}},
        {"Music Library Folder", "Choose, rescan, or clear the saved music library path.", S::library, "music.note",
            {"songs", "import", "folder", "rescan"}},
        {"Library Scans", "Run silence and segue point analysis with unified progress.", S::scanning,
            "waveform.path.badge.magnifyingglass", {"scan", "analysis", "progress", "estimate", "segue", "silence"}},
        {"Remove Silence From Audio", "Scan every song and skip absolute silence at the beginning and end.", S::scanning,
            "waveform.path.ecg", {"trim", "silence", "dead air", "start", "end"}},
        {"Automatic Segue Points", "Analyze track endings and set tight transition points.", S::scanning, "flag.checkered",
            {"segue", "transition", "overlap", "scan"}},
        {"Imaging Library Folder", "Manage your imaging import folder and refresh the library.", S::library, "waveform",
            {"sweeper", "promo", "imaging", "folder"}},
        {"Now Playing Export", "Write current song metadata to a text file for external tools.", S::library,
            "text.badge.star", {"metadata", "txt", "rtf", "now playing"}},
        {"Recording Folder", "Pick where recordings of the on-air mix are saved.", S::library, "record.circle",
            {"record", "save", "folder", "aircheck"}},
        {"Preview Output Device", "Route preview playback to a separate device and set its level.", S::audio, "headphones",
            {"cue", "preview", "device", "volume"}},
        {"Main Output Device", "Choose the monitor output device and local monitor level.", S::audio, "hifispeaker.fill",
            {"program", "speaker", "monitor", "main output"}},
        {"Microphone Input", "Enable the mic path, choose an input device, and set usable input level.", S::audio, "mic",
            {"input", "microphone", "level"}},
        {"Mic Boost, Limiter, and Presets",
            "Open the broadcast mic editor for dynamic mics, compression, and clipping protection.", S::audio,
            "slider.horizontal.3", {"gain", "db", "level", "input gain", "boost", "limiter", "shure", "mv7"}},
        {"Mic Monitor / Foldback", "Hear your microphone on a separate output device.", S::audio, "ear",
            {"foldback", "monitor", "headphones", "booth"}},
        {"Talkover / Ducking", "Tune the mic duck amount and fade timing.", S::audio, "arrow.down.circle",
            {"duck", "ducking", "talkover", "fade", "attenuation"}},
        {"Broadcast Profiles", "Create, duplicate, and manage Icecast or Shoutcast server configs.", S::broadcasting,
            "dot.radiowaves.left.and.right",
            {"icecast", "shoutcast", "server", "profile", "connection", "profile name", "server kind", "host", "port", "mount",
                "user", "password"}},
        {"Broadcast Codec", "Choose AAC or MP3 and set your stream bitrate.", S::broadcasting, "waveform.badge.mic",
            {"codec", "aac", "mp3", "bitrate", "lame", "stream", "name", "genre", "description"}},
        {"On-Air Monitor", "Route the broadcast mix to speakers.", S::broadcasting, "speaker.wave.3",
            {"confidence", "monitor", "on-air", "stream"}},
        {"Appearance Colors", "Customize waveform, preview, current track, and segue accents.", S::appearance,
            "paintpalette", {"color", "waveform", "accent", "appearance"}},
        {"Playback Rules", "Prevent repeats, duplicate queue items, or consecutive imaging.", S::rules, "checkmark.shield",
            {"artist repeat", "title repeat", "queue rules", "duplicate"}},
        {"Accessibility Announcements", "Set track announcements, callouts, and voice rate.", S::accessibility,
            "figure.wave", {"voiceover", "announce", "accessibility", "speech"}},
        {"Hotspots", "Enable hotspots, choose pad count, and adjust pad size.", S::hotspots, "bolt.fill",
            {"hotspot", "pad", "cart", "button", "size"}},
        {"Documentation", "Browse in-app docs and published guidance.", S::docs, "doc.text",
            {"help", "docs", "documentation", "guide"}},
        {"Feedback", "Send bugs, ideas, or audio issues straight to the dashboard.", S::feedback, "paperplane",
            {"feedback", "bug", "feature request", "support"}},
        {"Updates & Changelog", "Check for updates and review what changed in recent builds.", S::about, "info.circle",
            {"about", "update", "changelog", "version"}},
    };
    return table;
}

// Builds the single lower-case text a query is tested against. Including the page title lets
// "libraries" find the four entries on that page, although none of them has the word in its own
// texts.
QString haystack(const SettingsSearchItem& item)
{
    QStringList parts{item.title, item.summary, settingsSectionTitle(item.section)};
    parts += item.keywords;
    // Joining with a space keeps the last word of one part from running into the first of the
    // next. It also lets a query cross the border: "folder choose" matches the end of the title
    // "Music Library Folder" and the start of its summary.
    return parts.join(QLatin1Char(' ')).toLower();
}

} // namespace

// Each call makes new ids, so the same entry has a different id in two result lists. Compare
// entries from separate calls by title or section, not by id.
QList<SettingsSearchItem> items()
{
    QList<SettingsSearchItem> built;
    for (const Entry& entry : entries()) {
        built.append({QUuid::createUuid(), QString::fromUtf8(entry.title), QString::fromUtf8(entry.summary), entry.section,
            QString::fromUtf8(entry.icon), entry.keywords});
    }
    return built;
}

// Tells "no query" apart from "no match", since filteredItems returns an empty list for both. Both
// functions trim the text, so a query of blanks counts as no search in either.
bool isSearchActive(const QString& searchText)
{
    return !searchText.trimmed().isEmpty();
}

QList<SettingsSearchItem> filteredItems(const QString& searchText)
{
    // Lower-casing here pairs with the lower-casing in haystack; dropping one of them would break
    // matching for capitals. Only the outer blanks go: "now  playing" with two inner spaces finds
    // nothing.
    const QString query = searchText.toLower().trimmed();
    if (query.isEmpty()) {
        return {};
    }
    QList<SettingsSearchItem> matches;
    for (const SettingsSearchItem& item : items()) {
        // The query is tested as one piece, not word by word. "aac mp3" finds Broadcast Codec
        // because its keywords stand in that order, while "mp3 aac" finds nothing. Parts of words
        // match too, so "air" finds the keyword "aircheck".
        if (haystack(item).contains(query)) {
            matches.append(item);
        }
    }
    return matches;
}

// Zero takes the plural branch, which the sidebar's footer reaches when an active search has no
// match.
QString resultCountText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? QStringLiteral(" result") : QStringLiteral(" results"));
}

} // namespace kestovane::SettingsSearchIndex
