/*
 * Resolves a preference name to a value of the type the settings window expects. The table in
 * declaredKeys decides what exists: find looks a name up in it, value uses the entry to vet what
 * UserDefaults holds, and the typed readers convert what value hands them. Nothing here writes to
 * UserDefaults, so a rejected value is simply passed over again on the next read.
 */
#include "settings/SettingsPreferenceKeys.h"

#include "platform/foundation/UserDefaults.h"

namespace kestovane::SettingsPreferenceKeys {

namespace {

// Kinds must match exactly, with one widening: a whole number also serves a real key. An integer
// 300 stored for appearanceMusicLibraryRowWidth is accepted, while a double 20.0 stored for
// ruleArtistMinutes is refused and the read moves on to the defaults.
bool hasKind(const QVariant& value, Kind kind)
{
    switch (UserDefaults::typeOf(value)) {
    case UserDefaults::Type::Bool:
        return kind == Kind::boolean;
    case UserDefaults::Type::Integer:
        return kind == Kind::integer || kind == Kind::real;
    case UserDefaults::Type::Double:
        return kind == Kind::real;
    case UserDefaults::Type::String:
        return kind == Kind::text;
    case UserDefaults::Type::Data:
        return kind == Kind::data;
    default:
        return false;
    }
}

} // namespace

const QList<Key>& declaredKeys()
{
    using K = Kind;
    // Built on the first call and not changed afterwards, which keeps the pointers handed out by
    // find valid. A declared default is returned without a kind check, so a new entry must pair
    // kind and default correctly by hand.
    static const QList<Key> keys{
        {"musicFolderBookmarks", K::data, QByteArray()},
        {"musicFolderBookmark", K::data, QByteArray()},
        {"imagingFolderBookmarks", K::data, QByteArray()},
        {"imagingFolderBookmark", K::data, QByteArray()},
        {"nowPlayingFileBookmark", K::data, QByteArray()},
        {"recordingFolderBookmark", K::data, QByteArray()},
        {"nowPlayingExportEnabled", K::boolean, false},
        {"libraryAutoWatchEnabled", K::boolean, false},
        {"appearanceShowWaveform", K::boolean, true},
        {"appearancePlayoutLogSide", K::text, QStringLiteral("left")},
        {"appearanceMusicLibraryRowWidth", K::real, 280.0},
        {"appearanceImagingLibraryRowWidth", K::real, 280.0},
        {"appearanceWaveformColorHex", K::text, QStringLiteral("#0A84FF")},
        {"appearancePreviewBadgeColorHex", K::text, QStringLiteral("#0A84FF")},
        {"appearanceCurrentTrackColorHex", K::text, QStringLiteral("#0A84FF")},
        {"appearanceSegueAccentColorHex", K::text, QStringLiteral("#FF9F0A")},
        {"accessibilityReadUpcomingTrackEnabled", K::boolean, false},
        {"accessibilityAutoAnnounceTrackChange", K::boolean, false},
        {"accessibilityShowCallouts", K::boolean, true},
        {"accessibilityVoiceRateWPM", K::real, 215.0},
        {"accessibilityPreferLargeControls", K::boolean, false},
        {"accessibilityReduceVisualMotion", K::boolean, false},
        {"accessibilityHighContrastRows", K::boolean, false},
        {"ruleAutoRemovePlayed", K::boolean, true},
        {"rulePreventSameArtist", K::boolean, true},
        {"ruleArtistMinutes", K::integer, qint64(15)},
        {"rulePreventSameTitle", K::boolean, false},
        {"ruleTitleMinutes", K::integer, qint64(15)},
        {"ruleNoConsecutiveImaging", K::boolean, false},
        {"ruleAvoidDuplicateQueued", K::boolean, true},
        {"broadcastConfigsJSON", K::text, QString()},
        {"broadcastSelectedConfigID", K::text, QString()},
    };
    return keys;
}

// The comparison is case-sensitive. The result points into the shared table, so the caller must
// not delete it.
const Key* find(const QString& name)
{
    for (const Key& key : declaredKeys()) {
        if (key.name == name) {
            return &key;
        }
    }
    return nullptr;
}

QVariant value(const UserDefaults& defaults, const QString& name)
{
    const Key* key = find(name);
    if (!key) {
        return {};
    }
    if (defaults.hasStoredValue(name)) {
        const QVariant stored = defaults.object(name);
        if (hasKind(stored, key->kind)) {
            return stored;
        }
    }
    // The registered default has to pass the same kind check: text registered for ruleTitleMinutes
    // is ignored and the declared 15 is returned.
    const QVariant registered = defaults.registeredDefault(name);
    if (registered.isValid() && hasKind(registered, key->kind)) {
        return registered;
    }
    return key->declaredDefault;
}

// The typed readers do not compare the key's kind with their own return type. An unknown name
// reaches the conversion as an invalid QVariant, so a misspelt key raises no error here.
bool boolValue(const UserDefaults& defaults, const QString& name)
{
    return UserDefaults::readAsBool(value(defaults, name));
}

qint64 integerValue(const UserDefaults& defaults, const QString& name)
{
    return UserDefaults::readAsInteger(value(defaults, name));
}

double doubleValue(const UserDefaults& defaults, const QString& name)
{
    return UserDefaults::readAsDouble(value(defaults, name));
}

QString stringValue(const UserDefaults& defaults, const QString& name)
{
    // The conversion may yield nothing, which becomes an empty string, so callers cannot tell that
    // case from a stored empty text.
    return UserDefaults::readAsString(value(defaults, name)).value_or(QString());
}

} // namespace kestovane::SettingsPreferenceKeys
