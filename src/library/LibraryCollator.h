#pragma once

#include <QCollator>

namespace kestovane {

// The collator of the library's sorts for the calling thread: the current locale,
// case-insensitive, numeric mode off. Made again when the default locale changes.
const QCollator& libraryCollator();

} // namespace kestovane
