#pragma once

// Trimmed public playlist pages and web-service answers, built from the few keys the readers use.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kestovane::test {

inline const QString kPlaylistID = QStringLiteral("37i9dQZF1DXcBWIGoYBM5M");

// One content entry of the playlist page's document.
inline QJsonObject initialStateEntry(const QString& uri, const QString& name, const QJsonArray& artistNames = {})
{
    QJsonArray artists;
    for (const QJsonValue& artistName : artistNames) {
        artists.append(QJsonObject{{"profile", QJsonObject{{"name", artistName}}}});
    }
    return QJsonObject{{"itemV2", QJsonObject{{"data", QJsonObject{{"uri", uri}, {"name", name},
                                                                 {"artists", QJsonObject{{"items", artists}}}}}}}};
}

inline QJsonObject initialStateEntity(const QJsonArray& entries)
{
    return QJsonObject{{"content", QJsonObject{{"items", entries}}}};
}

// The playlist page: the document Base64-encoded in the initialState script, plus `head`.
inline QByteArray playlistPage(const QJsonObject& entity, const QByteArray& head = {}, const QString& id = kPlaylistID)
{
    const QJsonObject document{{"entities", QJsonObject{{"items", QJsonObject{{"spotify:playlist:" + id, entity}}}}}};
    return "<html><head>" + head + "<script type=\"text/plain\" id=\"initialState\">"
        + QJsonDocument(document).toJson(QJsonDocument::Compact).toBase64() + "</script></head></html>";
}

// The embed page with its __NEXT_DATA__ document.
inline QByteArray embedPage(const QJsonObject& entity)
{
    const QJsonObject document{{"props", QJsonObject{{"pageProps", QJsonObject{{"state", QJsonObject{{"data", QJsonObject{{"entity", entity}}}}}}}}}};
    return "<html><body><script id=\"__NEXT_DATA__\" type=\"application/json\">"
        + QJsonDocument(document).toJson(QJsonDocument::Compact) + "</script></body></html>";
}

inline QJsonObject embedTrack(const QString& id, const QString& title, const QString& artist = "Ana")
{
    return QJsonObject{{"uri", "spotify:track:" + id}, {"title", title}, {"subtitle", artist}};
}

// `count` embed tracks "e1", "e2", … (or page entries "spotify:track:e1", … for the page).
inline QJsonArray embedTracks(int count)
{
    QJsonArray tracks;
    for (int i = 1; i <= count; ++i) {
        tracks.append(embedTrack(QStringLiteral("e%1").arg(i), QStringLiteral("Song %1").arg(i)));
    }
    return tracks;
}

inline QJsonArray pageEntries(int count)
{
    QJsonArray entries;
    for (int i = 1; i <= count; ++i) {
        entries.append(initialStateEntry(QStringLiteral("spotify:track:e%1").arg(i), QStringLiteral("Song %1").arg(i), {"Ana"}));
    }
    return entries;
}

inline QByteArray webServiceAnswer(const QJsonObject& playlist, const QJsonArray& tracks, const QJsonValue& fetchedAt = {})
{
    QJsonObject answer{{"playlist", playlist}, {"tracks", tracks}};
    if (!fetchedAt.isUndefined()) {
        answer.insert("fetchedAt", fetchedAt);
    }
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

} // namespace kestovane::test
