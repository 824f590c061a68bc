#pragma once

#include "library/GenreCategory.h"

#include <QHash>
#include <QString>

#include <optional>

namespace kestovane {

// The genre category of songs, classified once per distinct genre text: a library holds tens of
// thousands of songs but a few hundred genre texts, and classifying folds each text under the
// locale. Gives what classifyGenre gives. Main thread only (one lookup per caller).
class GenreTitleLookup {
public:
    GenreCategory categoryOf(const std::optional<QString>& genre);
    QString titleOf(const std::optional<QString>& genre) { return title(categoryOf(genre)); }

private:
    QHash<QString, GenreCategory> m_categories;
};

} // namespace kestovane
