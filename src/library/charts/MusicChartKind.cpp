/*
 * One table of kinds and names drives the list of kinds and the conversion to and from stored
 * text, while titles come from a separate switch. Cache file names are built from the raw values,
 * so changing a raw value makes the store look for another file.
 */
#include "library/charts/MusicChartKind.h"

#include "platform/foundation/JsonConventions.h"

namespace kestovane {

std::array<MusicChartKind, 5> allMusicChartKinds()
{
    std::array<MusicChartKind, 5> kinds{};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        // The order of the name table becomes the order of the list.
        kinds[i] = kMusicChartKindNames[i].first;
    }
    return kinds;
}

QString rawValue(MusicChartKind kind)
{
    return QString::fromLatin1(enumName(kMusicChartKindNames, kind));
}

std::optional<MusicChartKind> musicChartKindFromRawValue(const QString& text)
{
    return enumFromName(kMusicChartKindNames, text);
}

QString title(MusicChartKind kind)
{
    switch (kind) {
    case MusicChartKind::spotifyGlobalTop50:
        return QStringLiteral("Spotify Top 50 Global");
    case MusicChartKind::billboardHot100:
        return QStringLiteral("Billboard Hot 100");
    case MusicChartKind::appleMusicGlobal:
        return QStringLiteral("Apple Music Global");
    case MusicChartKind::itunesGlobal:
        return QStringLiteral("iTunes Global");
    case MusicChartKind::shazamGlobal:
        return QStringLiteral("Shazam Global");
    }
    // Reached only by a value outside the five cases.
    return {};
}

QString emptyStateText(MusicChartKind kind)
{
    return title(kind) + QStringLiteral(" will appear after the first sync.");
}

QString cacheFileName(MusicChartKind kind)
{
    return QStringLiteral("music-chart-") + rawValue(kind) + QStringLiteral(".json");
}

} // namespace kestovane
