/*
 * Builds inputs for the show tests and reads back what they leave behind. Slots are made either as
 * JSON objects or as ready structs, and raw bytes go into and come out of the standard user
 * defaults under a Latin-1 key. The remaining helpers find backup keys, capture printed output and
 * wrap a track array in a minimal page.
 */
#pragma once

#include "TestHome.h"
#include "platform/foundation/JsonConventions.h"
#include "platform/foundation/UserDefaults.h"
#include "shows/AutomationClockSlot.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

namespace kestovane::test {

inline QJsonObject slotJson(const QUuid& id, qint64 minute, const char* kind, const char* category, bool stopAfter = false)
{
    return {{"id", uuidText(id)}, {"minute", minute}, {"kind", kind}, {"category", category}, {"stopAfter", stopAfter}};
}

// Fields other than these three keep the defaults of AutomationClockSlot.
inline AutomationClockSlot slotAt(int minute, AutomationSlotKind kind, const QString& category = QString())
{
    AutomationClockSlot slot;
    slot.minute = minute;
    slot.kind = kind;
    slot.category = category;
    return slot;
}

inline void storeBytes(const char* key, const QByteArray& bytes)
{
    UserDefaults::standard().setData(QLatin1String(key), bytes);
}

// A missing key and a stored empty array both come back as empty bytes.
inline QByteArray storedBytes(const char* key)
{
    return UserDefaults::standard().dataForKey(QLatin1String(key)).value_or(QByteArray());
}

// The backup keys of a stored record ("<key>.unreadable-…").
inline QStringList backupKeysOf(const char* key)
{
    return UserDefaults::standard().storedKeys().filter(QLatin1String(key) + QStringLiteral(".unreadable-"));
}

// The lines a call prints.
template <typename Fn>
QStringList printedLines(Fn&& fn)
{
    // GoogleTest allows one stdout capture at a time, so fn must not start its own.
    testing::internal::CaptureStdout();
    fn();
    return QString::fromStdString(testing::internal::GetCapturedStdout()).split(u'\n', Qt::SkipEmptyParts);
}

// Two playlist IDs (22 letters and digits each).
inline const QString kPlaylistID = QStringLiteral("37i9dQZF1DXcBWIGoYBM5M");
inline const QString kOtherPlaylistID = QStringLiteral("37i9dQZF1DX4JAvHpjipBk");

// A playlist page whose data block holds the given track array.
inline QByteArray playlistPageOf(const QByteArray& trackListJson)
{
    // The array text goes in unescaped and unchecked, so malformed JSON can be passed too.
    return "<html><script id=\"__NEXT_DATA__\" type=\"application/json\">{\"props\":{\"trackList\":" + trackListJson
        + "}}</script></html>";
}

} // namespace kestovane::test
