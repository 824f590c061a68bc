#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// How the track information requests write their outside texts into an address: every character
// but the unreserved ones is percent-escaped, so a "&", "+", "#" or "/" in a title stays data.
namespace kestovane::TrackInfoService {

// The items, keys and values fully escaped, in their order.
QUrlQuery encodedQuery(const QList<QPair<QString, QString>>& items);

// One path segment: escapes "/?#[]@!$&'()*+,;=" and spaces, keeps ":".
QString encodedPathSegment(const QString& text);

} // namespace kestovane::TrackInfoService
