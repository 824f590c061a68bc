/*
 * Reads and writes the two library files and keeps whatever can be decoded. Loading runs through
 * one template, which removes stale temporary files, hands the bytes to a parse function and gets
 * back the content with a count of skipped records and the first error. A parse function gives
 * nothing only when the overall shape is wrong; a bad record is merely counted and left out.
 * Encoding works the same way round: a record that fails is dropped and the rest are still
 * written.
 */
#include "imaging/ImagingLibraryFiles.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

namespace kestovane {

namespace {

void noteSkipped(int& skipped, QString& firstError, const QString& error)
{
    // The count is zero only at the first skip, so later errors add to the count but do not
    // replace the text.
    if (skipped++ == 0) {
        firstError = error;
    }
}

// The array under `key`: absent (missing or null) gives an empty array when allowed; any other
// kind of value gives nothing.
std::optional<QJsonArray> listMember(const QJsonObject& object, const char* key, bool required)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // Null counts as absent, so a required list stored as null makes the whole parse fail.
    if (value.isUndefined() || value.isNull()) {
        return required ? std::nullopt : std::optional<QJsonArray>(QJsonArray());
    }
    // Even an optional list is refused when it has the wrong kind. Reading it as empty would let
    // the next save replace it with an empty list.
    if (!value.isArray()) {
        return std::nullopt;
    }
    return value.toArray();
}

// Adds this list's skips to the file's running total. The error is set only while it is still
// empty, so the first list with a bad element supplies the text, with its key in front.
template <typename Record>
QList<Record> decodeList(const QJsonArray& array, const char* key, int& skipped, QString& firstError)
{
    DecodedRecords<Record> decoded = decodeRecordList(array, &Record::decode);
    skipped += decoded.skipped;
    if (decoded.skipped > 0 && firstError.isEmpty()) {
        firstError = QString::fromLatin1(key) + u' ' + decoded.firstError;
    }
    return decoded.records;
}

// Several lists share one error string, and the first failure keeps it. The string must therefore
// be empty on entry, or a failure goes unreported; it may also be null.
template <typename Record>
QJsonArray encodeList(const QList<Record>& records, QString* error)
{
    EncodedRecords encoded = encodeRecordList(records, &Record::encode);
    if (encoded.failed > 0 && error && error->isEmpty()) {
        *error = encoded.firstError;
    }
    return encoded.array;
}

template <typename T>
LoadedImagingFile<T> loadImagingFile(const QString& path,
    std::optional<ImagingFileContent<T>> (*parse)(const QByteArray&), const char* entries)
{
    removeStaleTemporaryFiles(path);
    LoadResult<ImagingFileContent<T>> loaded = loadStoredFile(path, parse);
    // Only the inner value is moved out; the skip count and error text beside it are still read
    // below.
    LoadedImagingFile<T> file{std::move(loaded.value.value), loaded.mayWrite()};
    if (loaded.outcome == LoadOutcome::Read && loaded.value.skipped > 0) {
        // Three bad entries in the metadata file give "3 entries could not be read (...)", with
        // the first error in the brackets.
        const QString reason = QStringLiteral("%1 %2 could not be read (%3)")
                                   .arg(loaded.value.skipped)
                                   .arg(QString::fromLatin1(entries))
                                   .arg(loaded.value.firstError);
        // The file stays in place until the repair replaces it; a copy keeps every byte of it.
        file.mayWrite = !keepCopyAside(path, reason).isEmpty();
        // When no copy could be made both flags are false: the file is left as it is and no repair
        // is asked for.
        file.needsRepair = file.mayWrite;
    }
    return file;
}

} // namespace

std::optional<ImagingFileContent<ImagingMetadataCache>> parseImagingMetadata(const QByteArray& bytes)
{
    const std::optional<QJsonObject> object = parseJsonObject(bytes);
    if (!object) {
        return std::nullopt;
    }
    ImagingFileContent<ImagingMetadataCache> content;
    for (auto it = object->begin(); it != object->end(); ++it) {
        // This text stands when the value is not an object, since decodeRecord() is not called
        // then. Otherwise the same string is passed on for the decoder's own reason.
        QString error = QStringLiteral("is not an object");
        if (it.value().isObject()) {
            if (auto entry = decodeRecord(it.value().toObject(), &ImagingCache::decode, &error)) {
                content.value.insert(it.key(), std::move(*entry));
                continue;
            }
        }
        // A key "a.wav" that holds a number is reported as "a.wav" in quotes, followed by: is not
        // an object.
        noteSkipped(content.skipped, content.firstError, u'"' + it.key() + QStringLiteral("\" ") + error);
    }
    return content;
}

std::optional<ImagingFileContent<ImagingCustomizationStore>> parseImagingCustomization(const QByteArray& bytes)
{
    const std::optional<QJsonObject> object = parseJsonObject(bytes);
    if (!object) {
        return std::nullopt;
    }
    const auto categories = listMember(*object, "customCategories", true);
    const auto rules = listMember(*object, "categoryRules", true);
    const auto folderRules = listMember(*object, "folderCategoryRules", false);
    const auto metadata = listMember(*object, "metadataCategories", false);
    // All four lists are checked before any element is decoded, so a wrong shape cannot give a
    // partly filled store.
    if (!categories || !rules || !folderRules || !metadata) {
        return std::nullopt;
    }
    ImagingFileContent<ImagingCustomizationStore> content;
    int& skipped = content.skipped;
    QString& error = content.firstError;
    content.value.customCategories = decodeList<ImagingCustomCategory>(*categories, "customCategories", skipped, error);
    content.value.categoryRules = decodeList<ImagingCategoryRule>(*rules, "categoryRules", skipped, error);
    content.value.folderCategoryRules =
        decodeList<ImagingFolderCategoryRule>(*folderRules, "folderCategoryRules", skipped, error);
    content.value.metadataCategories =
        decodeList<ImagingMetadataCategory>(*metadata, "metadataCategories", skipped, error);
    return content;
}

QByteArray encodeImagingMetadata(const ImagingMetadataCache& cache, QString* error)
{
    QJsonObject object;
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        // A local string takes the encoder's reason so that the key can be put in front of it.
        // With a null error only the text is lost; the failed entry is left out either way.
        QString entryError;
        if (auto entry = encodeRecord(it.value(), &ImagingCache::encode, &entryError)) {
            object.insert(it.key(), *entry);
        } else if (error && error->isEmpty()) {
            *error = u'"' + it.key() + QStringLiteral("\" ") + entryError;
        }
    }
    return toCompactJson(object);
}

QByteArray encodeImagingCustomization(const ImagingCustomizationStore& store, QString* error)
{
    QJsonObject object;
    // All four keys are written even for empty lists, because the parser rejects a file in which
    // either of the first two is missing.
    object.insert(QStringLiteral("customCategories"), encodeList(store.customCategories, error));
    object.insert(QStringLiteral("categoryRules"), encodeList(store.categoryRules, error));
    object.insert(QStringLiteral("folderCategoryRules"), encodeList(store.folderCategoryRules, error));
    object.insert(QStringLiteral("metadataCategories"), encodeList(store.metadataCategories, error));
    return toCompactJson(object);
}

LoadedImagingFile<ImagingMetadataCache> loadImagingMetadataFile(const QString& path)
{
    return loadImagingFile<ImagingMetadataCache>(path, &parseImagingMetadata, "entries");
}

LoadedImagingFile<ImagingCustomizationStore> loadImagingCustomizationFile(const QString& path)
{
    return loadImagingFile<ImagingCustomizationStore>(path, &parseImagingCustomization, "list elements");
}

} // namespace kestovane
