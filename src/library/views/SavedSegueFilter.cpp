/*
 * Narrows the saved segues by category and search text. setRecords() builds one entry per record
 * and the category counts; filteredRows() then scans those entries without touching the records,
 * so it answers for the list last given.
 */
#include "library/views/SavedSegueFilter.h"

#include "platform/foundation/TextFolding.h"

namespace kestovane {

QString SavedSegueFilter::searchQuery(const QString& searchText)
{
    return foldedText(searchText.trimmed());
}

QString SavedSegueFilter::searchText(const SavedSegueRecord& record)
{
    QStringList pieces{record.name};
    for (const ShowSnapshotItem& item : record.items) {
        // An absent artist or album still adds its separator.
        pieces << item.title << item.artist.value_or(QString()) << item.albumName.value_or(QString());
    }
    return pieces.join(QLatin1Char(' '));
}

bool SavedSegueFilter::matchesSearch(const SavedSegueRecord& record, const QString& query)
{
    // The query must already be folded, as searchQuery() returns it; an empty one matches.
    return foldedText(searchText(record)).contains(query);
}

void SavedSegueFilter::setRecords(const QList<SavedSegueRecord>& records)
{
    m_entries.clear();
    m_entries.reserve(records.size());
    // Counting starts from zero again, or the earlier records would be counted too.
    m_counts.fill(0);
    for (const SavedSegueRecord& record : records) {
        const unsigned bits = SavedSegueCategories::memberships(record);
        m_entries.append({foldedText(searchText(record)), bits});
        for (SavedSegueCategory category : SavedSegueCategories::allCases) {
            if (bits & (1u << unsigned(category))) {
                ++m_counts[std::size_t(category)];
            }
        }
    }
}

QList<int> SavedSegueFilter::filteredRows(SavedSegueCategory category, const QString& query) const
{
    const unsigned wanted = 1u << unsigned(category);
    QList<int> rows;
    rows.reserve(m_entries.size());
    for (int row = 0; row < m_entries.size(); ++row) {
        const Entry& entry = m_entries.at(row);
        // Membership is tested first, so the costlier text scan is skipped for records outside the
        // category.
        if ((entry.memberships & wanted) && (query.isEmpty() || entry.foldedSearchText.contains(query))) {
            rows.append(row);
        }
    }
    return rows;
}

} // namespace kestovane
