/*
 * Reads a colour setting with two fallbacks and writes it back as text; reading never changes what
 * is stored.
 */
#include "settings/HexColorSetting.h"

#include "platform/foundation/ModuleHelpers.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/views/NamedColor.h"

namespace kestovane::HexColorSetting {

QColor storedHexColor(const UserDefaults& defaults, const QString& key, const QString& defaultHex)
{
    // value_or covers a missing key; a stored text that does not parse goes on to the second
    // attempt below.
    const QString stored = defaults.stringForKey(key).value_or(defaultHex);
    if (const std::optional<QColor> color = colorFromHex(stored)) {
        return *color;
    }
    if (const std::optional<QColor> fallback = colorFromHex(defaultHex)) {
        return *fallback;
    }
    return namedColor(NamedColor::accent);
}

void storeHexColor(UserDefaults& defaults, const QColor& color, const QString& key, const QString& defaultHex)
{
    defaults.setString(key, hexString(color).value_or(defaultHex));
}

} // namespace kestovane::HexColorSetting
