/*
 * Keeps the texts of the health checks in one constant table. Going from a kind to its texts
 * indexes the table by the enum's value, while going from a title to its kind searches it row by
 * row. The order of the rows is also the order in which the kinds are listed.
 */
#include "library/LibraryToolKind.h"

#include <array>

namespace kestovane {

namespace {

struct KindTexts {
    LibraryToolKind kind;
    const char* title;
    const char* symbol;
    const char* summary;
};

// Row n must hold the kind whose enum value is n: duplicates is 3, so its texts stand in the
// fourth row. A kind added to or moved in the enum needs the same change here, as the lookup does
// not check its index.
constexpr std::array<KindTexts, 5> kKinds{{
    {LibraryToolKind::missingFiles, "Missing Files", "externaldrive.badge.questionmark",
        "Files that are still in Kestovane but no longer exist on disk."},
    {LibraryToolKind::missingMetadata, "Missing Metadata", "tag.slash",
        "Tracks with blank, unknown, or filename-looking artist/title data."},
    {LibraryToolKind::missingAlbumArt, "Missing Album Art", "photo.badge.exclamationmark",
        "Tracks without embedded or cached artwork."},
    {LibraryToolKind::duplicates, "Possible Duplicates", "rectangle.on.rectangle",
        "Tracks with matching normalized title, artist, and near-identical duration."},
    {LibraryToolKind::suspiciousDurations, "Suspicious Durations", "clock.badge.exclamationmark",
        "Tracks with missing, tiny, or very long durations."},
}};

const KindTexts& textsOf(LibraryToolKind kind)
{
    return kKinds[std::size_t(kind)];
}

} // namespace

QList<LibraryToolKind> allLibraryToolKinds()
{
    QList<LibraryToolKind> kinds;
    for (const KindTexts& texts : kKinds) {
        kinds.append(texts.kind);
    }
    return kinds;
}

QString title(LibraryToolKind kind)
{
    return QString::fromUtf8(textsOf(kind).title);
}

QString symbolName(LibraryToolKind kind)
{
    return QString::fromUtf8(textsOf(kind).symbol);
}

QString summary(LibraryToolKind kind)
{
    return QString::fromUtf8(textsOf(kind).summary);
}

std::optional<LibraryToolKind> libraryToolKindFromTitle(const QString& text)
{
    for (const KindTexts& texts : kKinds) {
        // Compared as Latin-1, whereas title() decodes UTF-8. The two agree only while the titles
        // are plain ASCII.
        if (text == QLatin1String(texts.title)) {
            return texts.kind;
        }
    }
    return std::nullopt;
}

} // namespace kestovane
