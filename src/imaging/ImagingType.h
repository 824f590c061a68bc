#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <optional>

namespace kestovane {

// The closed set of imaging cart types. The order is that of allImagingTypes(), which is also the
// priority order of type inference.
enum class ImagingType {
    sweeper,
    sweedpedIntro,
    brandedIntro,
    sungImaging,
    promo,
    communityAdvert,
    premiumAdvert,
    musicBed,
    musicMix,
    oob,
    tob,
    tandB,
    gtomega,
    trafficNews,
    misc,
};

const std::array<ImagingType, 15>& allImagingTypes();

// The stored form, which is also the display title and the identity ("Sweepers").
QString rawValue(ImagingType type);
QString displayName(ImagingType type);
// The name of the symbol image shown for the type ("waveform").
QString iconSymbol(ImagingType type);
// Exact, case-sensitive match against the fifteen raw values.
std::optional<ImagingType> imagingTypeFromRawValue(QStringView text);

// Lower-case words looked for in the whole path, and in the file name without its extension.
// Empty for misc.
QStringList imagingPathKeywords(ImagingType type);
QStringList imagingFileNameKeywords(ImagingType type);

// The type of an audio file from the words of its path: the first type (in allImagingTypes
// order) with a path keyword anywhere in the path text, else the first with a file-name keyword in
// the lower-cased name without extension, else misc. Plain substrings, no word boundaries.
//
// The path text is the lower-cased path components joined by spaces, running from the outermost
// of `imagingFolders` that holds the file (that folder's own name included) down to the file
// name: the folders above it, such as a home folder whose name happens to contain "mb", never
// decide the type. A file under none of the folders is judged by its whole path.
ImagingType inferredImagingType(const QUrl& fileUrl, const QList<QUrl>& imagingFolders = {});

} // namespace kestovane
