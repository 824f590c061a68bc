#pragma once

#include <QCollator>

namespace kestovane {

// The collator of every list the operator sees sorted (songs, carts, folders, paths), for the
// calling thread: the current locale, case-insensitive, numeric mode off. Made again when the
// default locale changes. Any thread.
const QCollator& caseInsensitiveCollator();

} // namespace kestovane
