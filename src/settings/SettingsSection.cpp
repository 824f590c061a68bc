/*
 * Holds the texts of the settings pages and their arrangement in the sidebar. The table is indexed
 * by the numeric value of SettingsSection, and the list of pages is derived from its length, so
 * enum and table must change together. Title lookup walks that list, while the sidebar groups are
 * written out separately.
 */
#include "settings/SettingsSection.h"


namespace kestovane {

namespace {

const QString kEssential = QStringLiteral("Essential");
const QString kContent = QStringLiteral("Content");
const QString kOnAir = QStringLiteral("On Air");
const QString kApp = QStringLiteral("App");

// Row n describes the enum case with value n: rules is 7, so its texts are in the eighth row.
// Inserting or reordering a case without moving its row gives pages each other's titles.
const QList<SettingsSectionInfo>& sectionTable()
{
    static const QList<SettingsSectionInfo> table{
        {"Overview", "checklist", "Setup, status, and reset tools.", kEssential},
        {"Libraries", "music.note.list", "Music, imaging, recordings, and metadata.", kContent},
        {"Scans", "waveform.path.badge.magnifyingglass", "Silence and segue analysis.", kContent},
        {"Audio", "hifispeaker.2", "Outputs, mic, monitoring, and ducking.", kOnAir},
        {"Broadcast", "dot.radiowaves.left.and.right", "Streaming profiles and monitor.", kOnAir},
        {"Feedback", "paperplane", "Bugs, ideas, and support notes.", kApp},
        {"Display", "paintbrush", "Rows, waveforms, and colors.", kApp},
        {"Rules", "checkmark.shield", "Repeat and queue behavior.", kOnAir},
        {"Accessibility", "figure.wave", "Speech, motion, and contrast.", kApp},
        {"Hotspots", "bolt.fill", "Quick-fire audio pads.", kContent},
        {"Help", "doc.text", "Manual and guides.", kApp},
        {"About", "info.circle", "Updates and version info.", kApp},
    };
    return table;
}

} // namespace

const QList<SettingsSection>& allSettingsSections()
{
    static const QList<SettingsSection> sections = [] {
        QList<SettingsSection> all;
        for (int index = 0; index < sectionTable().size(); ++index) {
            // The cast relies on the enum values running from 0 without gaps.
            all.append(SettingsSection(index));
        }
        return all;
    }();
    return sections;
}

const SettingsSectionInfo& settingsSectionInfo(SettingsSection section)
{
    // There is no range check, so the section must be a case that has a row.
    return sectionTable()[int(section)];
}

// Looks for the displayed title, not the name of the case: "Overview" gives general, while
// "General" gives none.
std::optional<SettingsSection> settingsSectionFromTitle(const QString& title)
{
    for (SettingsSection section : allSettingsSections()) {
        if (settingsSectionTitle(section) == title) {
            return section;
        }
    }
    return std::nullopt;
}

const QList<SettingsSidebarGroup>& settingsSidebarGroups()
{
    using S = SettingsSection;
    // Each page's group is also named in its table row, so moving a page means changing both
    // places. The order within a group is independent of the enum: hotspots follows scanning here.
    static const QList<SettingsSidebarGroup> groups{
        {kEssential, {S::general}},
        {kContent, {S::library, S::scanning, S::hotspots}},
        {kOnAir, {S::audio, S::broadcasting, S::rules}},
        {kApp, {S::appearance, S::accessibility, S::docs, S::feedback, S::about}},
    };
    return groups;
}

} // namespace kestovane
