#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kestovane::test {

// A clock library of `clocks` clocks as the automation stores it: bytes, so one long Base64 value
// in the preferences file, which sorts before the stream profile list.
inline QByteArray storedClockLibrary(int clocks)
{
    QJsonArray list;
    for (int clock = 0; clock < clocks; ++clock) {
        QJsonArray slotList;
        for (int slot = 0; slot < 14; ++slot) {
            slotList.append(QJsonObject{{"id", QStringLiteral("SLOT-%1-%2").arg(clock).arg(slot)}, {"kind", "song"},
                {"category", "Power Rotation"}, {"minutes", slot * 4}});
        }
        list.append(QJsonObject{{"id", QStringLiteral("CLOCK-%1").arg(clock)}, {"name", QStringLiteral("Clock %1").arg(clock)},
            {"slots", slotList}});
    }
    return QJsonDocument(QJsonObject{{"clocks", list}}).toJson(QJsonDocument::Compact);
}

} // namespace kestovane::test
