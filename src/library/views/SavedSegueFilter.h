#pragma once

#include "library/views/SavedSegueCategory.h"

#include <QList>
#include <QString>

#include <array>

namespace kestovane {

// What the Saved Segues tab narrows its list with: the category counts and each record's folded
// search text, worked out once per change of the store's records, so that a keystroke only scans
// the held texts. Main thread only.
class SavedSegueFilter {
public:
    // The search field's text trimmed of white space and line breaks, then folded; empty: no search.
    static QString searchQuery(const QString& searchText);
    // The name, then each item's title, artist and album (empty when absent), joined by one space.
    static QString searchText(const SavedSegueRecord& record);
    // Whether the folded query stands, as one piece, in the record's folded search text.
    static bool matchesSearch(const SavedSegueRecord& record, const QString& query);

    // Takes the store's records, in the store's order.
    void setRecords(const QList<SavedSegueRecord>& records);
    // Records of the whole store in the category, whatever the search.
    int categoryCount(SavedSegueCategory category) const { return m_counts[std::size_t(category)]; }
    // The positions (in the store's order) of the records in the category that match the query.
    QList<int> filteredRows(SavedSegueCategory category, const QString& query) const;

private:
    struct Entry {
        QString foldedSearchText;
        unsigned memberships = 0;
    };
    QList<Entry> m_entries;
    std::array<int, SavedSegueCategories::allCases.size()> m_counts{};
};

} // namespace kestovane
