#include "playout/PlayoutFileStore.h"

#include "platform/foundation/DiagnosticLine.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/SerialQueue.h"

#include <QFileInfo>



namespace kestovane {

namespace {

template <typename Record, typename Decode>
PlayoutFileStore::Contents<Record> readRecordFile(const QString& path, Decode decode)
{
    PlayoutFileStore::Contents<Record> contents;
    LoadResult<QByteArray> file = loadStoredFile(path);
    contents.outcome = file.outcome;
    contents.movedAsideTo = file.movedAsideTo;
    contents.mayWrite = file.mayWrite();
    if (file.outcome == LoadOutcome::Unreadable) {
        contents.error = QStringLiteral("the file could not be read");
    }
    if (file.outcome != LoadOutcome::Read) {
        return contents;
    }

    const std::shared_ptr<const JsonTree> tree = JsonTree::parse(std::move(file.value));
    const JsonNode array = tree->root();
    if (!tree->ok() || !array.isArray()) {
        contents.outcome = LoadOutcome::Unreadable;
        contents.error = !tree->ok() ? tree->error() : QStringLiteral("the file does not hold a JSON array");
        contents.movedAsideTo = moveUnreadableFileAside(path, contents.error);
        contents.mayWrite = !contents.movedAsideTo.isEmpty();
        return contents;
    }

    auto decoded = decodeRecordList(array, decode);
    contents.records = std::move(decoded.records);
    contents.skipped = decoded.skipped;
    contents.stored = array.size();
    for (const qsizetype position : decoded.skippedElements) {
        const JsonNode element = array.at(position);
        const std::optional<JsonNode> idText = element.isObject() ? element.member(QStringLiteral("id")) : std::nullopt;
        const QUuid id = idText && idText->isString() ? QUuid::fromString(idText->toString()) : QUuid();
        contents.lost.append({position, id.isNull() ? std::nullopt : std::optional<QUuid>(id)});
    }
    if (decoded.skipped > 0) {
        // The records left out would be gone with the next save; the copy keeps them.
        contents.error = QStringLiteral("%1 of %2 records could not be read, the first: %3")
                             .arg(QString::number(decoded.skipped), QString::number(array.size()), decoded.firstError);
        contents.movedAsideTo = keepCopyAside(path, contents.error);
        contents.mayWrite = !contents.movedAsideTo.isEmpty();
    }
    return contents;
}

// The compact JSON array of the records. Each record is written by its encoder except its artwork,
// which goes into the record's object as Base64 directly in the one output buffer: artwork makes up
// nearly all of a large log, and going through JSON values would copy it several times.
//
// Every file written must read back: artwork too large for a row is stored scaled down (see
// StoredArtwork), and once the artwork of a file reaches kLargestArtworkPerFile the rows after
// that are stored without theirs (songs get theirs back from their files when the log is loaded).
template <typename Record, typename Encode>
std::optional<QByteArray> encodeRecordFile(const QList<Record>& records, Encode encode, StoredArtwork& storedArtwork,
    QString* error)
{
    QList<QByteArray> objects;
    QList<std::optional<StoredArtwork::Stored>> artworks;
    objects.reserve(records.size());
    artworks.reserve(records.size());
    qsizetype size = 2;
    qsizetype artworkSize = 0;
    int leftOut = 0;
    for (const Record& record : records) {
        std::optional<StoredArtwork::Stored> artwork = record.albumArt ? storedArtwork.stored(*record.albumArt) : std::nullopt;
        if (artwork && artworkSize + artwork->bytes > PlayoutFileStore::kLargestArtworkPerFile) {
            artwork.reset();
            ++leftOut;
        }
        artworkSize += artwork ? artwork->bytes : 0;
        artworks.append(std::move(artwork));
        Record withoutArtwork = record;
        withoutArtwork.albumArt.reset();
        QString recordError;
        const std::optional<QJsonObject> object = encodeRecord(withoutArtwork, encode, &recordError);
        if (!object) {
            if (error) {
                *error = QStringLiteral("element %1: %2").arg(objects.size()).arg(recordError);
            }
            return std::nullopt;
        }
        objects.append(toCompactJson(*object));
        size += objects.last().size() + 1 + (artworks.last() ? 14 + artworks.last()->base64.size() : 0);
    }
    if (leftOut > 0) {
        printDiagnosticLine(QStringLiteral("%1 rows are stored without their artwork: the artwork of the file reached %2 MB")
                      .arg(leftOut)
                      .arg(PlayoutFileStore::kLargestArtworkPerFile >> 20));
    }

    QByteArray out;
    out.reserve(size);
    out.append('[');
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (i > 0) {
            out.append(',');
        }
        const QByteArray& object = objects[i];
        if (const std::optional<StoredArtwork::Stored>& artwork = artworks[i]) {
            // First, where a sorted object has it ("albumArt" sorts before every other key), so
            // the JSON reader need not reorder the object.
            out.append("{\"albumArt\":\"");
            out.append(artwork->base64);
            out.append(object.size() > 2 ? "\"," : "\"");
            out.append(object.constData() + 1, object.size() - 1); // without the opening brace
        } else {
            out.append(object);
        }
    }
    out.append(']');
    storedArtwork.forgetUnused();
    return out;
}

} // namespace

PlayoutFileStore::PlayoutFileStore(SerialQueue& queue)
    : m_queue(queue)
{
}

PlayoutFileStore::Contents<PersistedItem> PlayoutFileStore::readLog(const QString& path)
{
    return readRecordFile<PersistedItem>(path, PersistedItem::decode);
}

PlayoutFileStore::Contents<PlayHistoryEntry> PlayoutFileStore::readHistory(const QString& path)
{
    return readRecordFile<PlayHistoryEntry>(path, PlayHistoryEntry::decode);
}

std::optional<QByteArray> PlayoutFileStore::encodeLog(const QList<PersistedItem>& records, QString* error,
    StoredArtwork* artwork)
{
    StoredArtwork once;
    return encodeRecordFile(records, PersistedItem::encode, artwork ? *artwork : once, error);
}

std::optional<QByteArray> PlayoutFileStore::encodeHistory(const QList<PlayHistoryEntry>& entries, QString* error,
    StoredArtwork* artwork)
{
    StoredArtwork once;
    return encodeRecordFile(entries, PlayHistoryEntry::encode, artwork ? *artwork : once, error);
}

// On the queue. Counts the writes that reached the log file. A log equal to the one the files
// hold since this store's last whole write is not written again (a save asked for by an event that
// changed no row); the log file's size is checked too, in case something else wrote it.
static void writeLogFiles(const QList<PersistedItem>& records, const QString& logPath, const QString& snapshotPath,
    StoredArtwork& artwork, std::atomic<int>& written, PlayoutFileStore::WrittenLog& last)
{
    if (last.bytes >= 0 && last.logPath == logPath && last.snapshotPath == snapshotPath
        && QFileInfo(logPath).size() == last.bytes && last.records == records) {
        return;
    }
    last = {};
    QString error;
    const std::optional<QByteArray> bytes = PlayoutFileStore::encodeLog(records, &error, &artwork);
    if (!bytes) {
        printDiagnosticLine(QStringLiteral("Failed to save playout log: ") + error);
        return;
    }
    for (const QString& path : {logPath, snapshotPath}) {
        const FileWriteResult result = writeFileAtomically(path, *bytes);
        if (!result) {
            printDiagnosticLine(QStringLiteral("Failed to save playout log: ") + result.error);
            return;
        }
        if (path == logPath) {
            ++written;
        }
    }
    last = {records, logPath, snapshotPath, bytes->size()};
}

void PlayoutFileStore::writeLog(QList<PersistedItem> records, QString logPath, QString snapshotPath)
{
    const quint64 number = ++*m_latestLogWrite;
    m_queue.async([latest = m_latestLogWrite, number, records = std::move(records), logPath = std::move(logPath),
                      snapshotPath = std::move(snapshotPath), artwork = m_logArtwork, written = m_logWritesDone,
                      last = m_writtenLog] {
        if (latest->load() == number) {
            writeLogFiles(records, logPath, snapshotPath, *artwork, *written, *last);
        }
    });
}

void PlayoutFileStore::writeLog(const QList<PlayoutItem>& items, QString logPath, QString snapshotPath)
{
    const quint64 number = ++*m_latestLogWrite;
    m_queue.async([latest = m_latestLogWrite, number, items, logPath = std::move(logPath),
                      snapshotPath = std::move(snapshotPath), artwork = m_logArtwork, written = m_logWritesDone,
                      last = m_writtenLog] {
        if (latest->load() != number) {
            return;
        }
        QList<PersistedItem> records;
        records.reserve(items.size());
        for (const PlayoutItem& item : items) {
            records.append(PersistedItem(item));
        }
        writeLogFiles(records, logPath, snapshotPath, *artwork, *written, *last);
    });
}

void PlayoutFileStore::writeHistory(QList<PlayHistoryEntry> entries, QString path)
{
    const quint64 number = ++*m_latestHistoryWrite;
    m_queue.async([latest = m_latestHistoryWrite, number, entries = std::move(entries), path = std::move(path),
                      artwork = m_historyArtwork] {
        if (latest->load() != number) {
            return;
        }
        QString error;
        const std::optional<QByteArray> bytes = encodeHistory(entries, &error, artwork.get());
        if (!bytes) {
            printDiagnosticLine(QStringLiteral("Failed to save play history: ") + error);
            return;
        }
        if (const FileWriteResult written = writeFileAtomically(path, *bytes); !written) {
            printDiagnosticLine(QStringLiteral("Failed to save play history: ") + written.error);
        }
    });
}

void PlayoutFileStore::waitUntilWritten()
{
    m_queue.waitUntilIdle();
}

} // namespace kestovane
