/*
 * Computes the distance with a single table row, rewritten once for each character of the first
 * text.
 */
#include "platform/foundation/EditDistance.h"

#include <algorithm>
#include <vector>

namespace kestovane {

int editDistance(QStringView a, QStringView b)
{
    std::vector<int> row(std::size_t(b.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j) {
        row[j] = int(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            // This cell still belongs to the previous row; it is saved before the overwrite
            // because the next column needs it as its diagonal.
            const int above = row[std::size_t(j)];
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

} // namespace kestovane
