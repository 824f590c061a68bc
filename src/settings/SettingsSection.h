#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace kestovane {

// The pages of the settings window, in declaration order. The title is the page's name in the
// sidebar and in search results; code refers to a page by its case.
enum class SettingsSection {
    general,
    library,
    scanning,
    audio,
    broadcasting,
    feedback,
    appearance,
    rules,
    accessibility,
    hotspots,
    docs,
    about,
};

struct SettingsSectionInfo {
    QString title;
    QString icon;
    QString subtitle;
    QString group;
};

// Every page, in declaration order.
const QList<SettingsSection>& allSettingsSections();
const SettingsSectionInfo& settingsSectionInfo(SettingsSection section);
inline QString settingsSectionTitle(SettingsSection section) { return settingsSectionInfo(section).title; }
// The page whose title is exactly `title` (case and every character count), or none.
std::optional<SettingsSection> settingsSectionFromTitle(const QString& title);

// The sidebar's four groups, in order, each with its pages in the sidebar's order.
struct SettingsSidebarGroup {
    QString title;
    QList<SettingsSection> sections;
};
const QList<SettingsSidebarGroup>& settingsSidebarGroups();

} // namespace kestovane
