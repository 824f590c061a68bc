#pragma once

#include "settings/SettingsSection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

namespace kestovane {

// One entry of the settings search: a group of settings, the page that holds it and the words it
// answers to.
struct SettingsSearchItem {
    QUuid id;
    QString title;
    QString summary;
    SettingsSection section = SettingsSection::general;
    QString icon;
    QStringList keywords;
};

// The fixed index of the settings search (26 entries, data of the application) and its matching:
// the lower-cased, trimmed query as a plain substring of title, summary, page title and keywords
// joined by spaces. Rebuilt on every call; results keep index order.
namespace SettingsSearchIndex {

QList<SettingsSearchItem> items();
// The search text, trimmed, is not empty.
bool isSearchActive(const QString& searchText);
QList<SettingsSearchItem> filteredItems(const QString& searchText);
// "0 results", "1 result", "12 results".
QString resultCountText(qsizetype count);

} // namespace SettingsSearchIndex

} // namespace kestovane
