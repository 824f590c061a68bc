#pragma once

#include <QColor>
#include <QString>

namespace kestovane {

class UserDefaults;

// The two halves of an accent-colour row's binding to its stored "#RRGGBB" text.
namespace HexColorSetting {

// The colour stored under `key` (six or eight hex digits, any case, with or without "#"; eight keep
// their alpha), else `defaultHex`'s, else the system accent colour. An unreadable text stays stored.
QColor storedHexColor(const UserDefaults& defaults, const QString& key, const QString& defaultHex);
// Stores the colour as "#RRGGBB" (no alpha), or `defaultHex` when it has no such form.
void storeHexColor(UserDefaults& defaults, const QColor& color, const QString& key, const QString& defaultHex);

} // namespace HexColorSetting

} // namespace kestovane
