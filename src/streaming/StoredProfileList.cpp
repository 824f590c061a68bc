#include "streaming/StoredProfileList.h"

#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/EditDistance.h"
#include "platform/foundation/UserDefaults.h"
#include "streaming/PasswordScrub.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>
#include <vector>

namespace kestovane {

namespace {

// One stored text of the list, with where it came from.
struct ListText {
    QString key;
    QString text;
    bool keyDamaged = false;
    bool valueUnread = false; // the preferences could not read the entry's value
};

// The text an unread entry still holds: the one text inside its tagged value ({"strin#": "[...]"}),
// or the value's JSON itself.
QString textOfUnreadValue(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson("[" + json + "]");
    const QJsonValue value = document.array().first();
    if (value.isObject() && value.toObject().size() == 1 && value.toObject().begin()->isString()) {
        return value.toObject().begin()->toString();
    }
    return QString::fromUtf8(json);
}

QString uniqueKeptKey(const UserDefaults& defaults, const QDateTime& now)
{
    const QString base = StoredProfileList::kUnreadableKeyPrefix + now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString key = base;
    for (int number = 2; defaults.hasStoredValue(key); ++number) {
        key = base + u'-' + QString::number(number);
    }
    return key;
}

QString whatWasDamaged(const ListText& source, const BroadcastServerConfig::TolerantList& list)
{
    QString what = list.readable
        ? QStringLiteral("%1 unreadable and %2 incomplete server profiles").arg(list.skipped).arg(list.filled)
        : QStringLiteral("the server profiles are not a JSON list");
    if (source.keyDamaged) {
        what += QStringLiteral(" under a damaged key (%1 read)").arg(list.profiles.size());
    } else if (source.valueUnread) {
        what += QStringLiteral(" in an entry the preferences could not read (%1 read)").arg(list.profiles.size());
    }
    return what;
}

} // namespace

bool StoredProfileList::isDamagedListKey(const QString& key)
{
    if (key == kConfigsKey || key.startsWith(kConfigsKey + u'.')) {
        return false;
    }
    constexpr int kDamages = 3;
    return std::abs(key.size() - kConfigsKey.size()) <= kDamages && editDistance(key, kConfigsKey) <= kDamages;
}

StoredProfileList::Reading StoredProfileList::readAndClean(UserDefaults& defaults, const QDateTime& now,
    const QStringList& knownPasswords)
{
    std::vector<ListText> sources;
    if (const std::optional<QString> text = defaults.stringForKey(kConfigsKey); text && !text->isEmpty()) {
        sources.push_back({kConfigsKey, *text, false, false});
    }
    for (const QString& key : defaults.storedKeys()) {
        if (isDamagedListKey(key)) {
            // A value of another kind still goes aside and leaves: it may be the list in any form.
            const std::optional<QString> text = defaults.stringForKey(key);
            sources.push_back({key, text.value_or(QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{defaults.object(key)}).toJson(QJsonDocument::Compact))), true, false});
        }
    }
    for (const QString& key : defaults.unreadEntryKeys()) {
        if (key == kConfigsKey || isDamagedListKey(key)) {
            sources.push_back({key, textOfUnreadValue(*defaults.unreadEntry(key)), key != kConfigsKey, true});
        }
    }

    Reading reading;
    bool anyDamaged = false;
    for (const ListText& source : sources) {
        const BroadcastServerConfig::TolerantList list = BroadcastServerConfig::decodeListTolerantly(source.text);
        for (const BroadcastServerConfig& profile : list.profiles) {
            const bool known = std::any_of(reading.profiles.cbegin(), reading.profiles.cend(),
                [&profile](const BroadcastServerConfig& p) { return p.id == profile.id; });
            if (!known) {
                reading.profiles.append(profile);
            }
        }
        if (source.keyDamaged) {
            defaults.removeObject(source.key);
        }
        if (source.valueUnread) {
            defaults.forgetUnreadEntry(source.key);
        }
        if (!list.damaged() && !source.keyDamaged && !source.valueUnread) {
            continue;
        }
        anyDamaged = true;
        // The text goes aside as it was but for its passwords (the readable profiles keep theirs in
        // the list stored again, from where they move to the keyring); the line names no value.
        const QString kept = uniqueKeptKey(defaults, now);
        defaults.setString(kept, PasswordScrub::clean(source.text, knownPasswords));
        reading.keptUnder.append(kept);
        printDiagnosticLine(QStringLiteral("Stream profiles: ") + whatWasDamaged(source, list)
            + QStringLiteral("; the stored text was kept under ") + kept);
    }
    if (anyDamaged) {
        if (reading.profiles.isEmpty()) {
            defaults.removeObject(kConfigsKey);
        } else if (const std::optional<QString> text = BroadcastServerConfig::encodeList(reading.profiles)) {
            defaults.setString(kConfigsKey, *text);
        }
    }
    return reading;
}

} // namespace kestovane
