#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QStringList>

#include <vector>

namespace kestovane {

// The collator of every list the operator sees sorted (songs, carts, folders, paths), for the
// calling thread: the current locale, case-insensitive, numeric mode off. Made again when the
// default locale changes. Any thread.
const QCollator& caseInsensitiveCollator();

// The sort keys of `texts` by that collation, in their order. A long list's keys are made on
// several threads of the worker pool (each with its own collator).
std::vector<QCollatorSortKey> caseInsensitiveSortKeys(const QStringList& texts);

} // namespace kestovane
