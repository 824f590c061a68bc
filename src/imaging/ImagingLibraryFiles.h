#pragma once

#include "imaging/ImagingCache.h"
#include "imaging/ImagingCustomizationStore.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The two files of the imaging library, "imaging_metadata.json" and "imaging_customization.json",
// read and written whole. Pure functions; any thread.
namespace kestovane {

inline constexpr char kImagingMetadataFileName[] = "imaging_metadata.json";
inline constexpr char kImagingCustomizationFileName[] = "imaging_customization.json";

// A file's content with the entries or list elements that could not be read left out.
template <typename T>
struct ImagingFileContent {
    T value;
    int skipped = 0;
    QString firstError;
};

// One JSON object of entries; an entry that does not decode is skipped. Nothing when the bytes
// are not one JSON object.
std::optional<ImagingFileContent<ImagingMetadataCache>> parseImagingMetadata(const QByteArray& bytes);
// One JSON object; "customCategories" and "categoryRules" must be arrays, the two other lists may
// be absent (or null) and then are empty. An element that does not decode is skipped. Nothing
// when a required list is missing or any list is not an array.
std::optional<ImagingFileContent<ImagingCustomizationStore>> parseImagingCustomization(const QByteArray& bytes);

// Compact JSON. An entry that cannot be stored is left out; `error` then names the first one.
QByteArray encodeImagingMetadata(const ImagingMetadataCache& cache, QString* error = nullptr);
QByteArray encodeImagingCustomization(const ImagingCustomizationStore& store, QString* error = nullptr);

// Loads one of the files. A missing or empty file gives the empty value. A file that cannot be
// read is moved aside (one diagnostic line) so the next save cannot destroy what was in it. Of a
// file that held entries which had to be skipped a copy is kept aside and the file stays in place:
// `needsRepair` asks the store to write the readable entries over it at once. `mayWrite` is false
// only when the file could be neither moved nor copied, and it must then not be written over.
template <typename T>
struct LoadedImagingFile {
    T value;
    bool mayWrite = true;
    bool needsRepair = false;
};
LoadedImagingFile<ImagingMetadataCache> loadImagingMetadataFile(const QString& path);
LoadedImagingFile<ImagingCustomizationStore> loadImagingCustomizationFile(const QString& path);

} // namespace kestovane
