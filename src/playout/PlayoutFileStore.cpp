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

    // Each record's text is given back once it is read (the artwork of a long log makes the file
    // as large as the rows it holds), up to the first record that could not be read, whose id is
    // looked up below.
    qsizetype readInOrder = 0;
    auto decoded = decodeRecordList(array, decode, [&](qsizetype position, const JsonNode& element) {
        if (position == readInOrder++) {
            tree->releaseTextBefore(element);
        }
    });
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

// The compact JSON array of the records, handed to `write` piece by piece (it returns false once
// it can take no more, which ends the encoding). Each record is written by its encoder except its
// artwork, which goes into the record's object as Base64 as StoredArtwork gives it (read back from
// the file's last write, or encoded): artwork makes up nearly all of a large log, and going through
// JSON values, or gathering the whole file in memory, would copy it again. The caller begins and
// ends the write on `storedArtwork`.
//
// Every file written must read back: artwork too large for a row is stored scaled down (see
// StoredArtwork), and once the artwork of a file reaches kLargestArtworkPerFile the rows after
// that are stored without theirs (songs get theirs back from their files when the log is loaded).
//
// False, with the reason in `error`, when a record holds a value that must not be stored; what was
// handed to `write` by then must be dropped.
template <typename Record, typename Encode, typename Write>
bool encodeRecordFile(const QList<Record>& records, Encode encode, StoredArtwork& storedArtwork, QString* error,
    const Write& write)
{
    qint64 position = 0;
    const auto put = [&](const char* data, qsizetype size) {
        position += size;
        return write(data, size);
    };
    qsizetype artworkSize = 0;
    int leftOut = 0;
    bool writing = put("[", 1);
    for (qsizetype i = 0; i < records.size() && writing; ++i) {
        const Record& record = records[i];
        std::optional<qsizetype> artwork = record.albumArt ? storedArtwork.storedSize(*record.albumArt) : std::nullopt;
        if (artwork && artworkSize + *artwork > PlayoutFileStore::kLargestArtworkPerFile) {
            artwork.reset();
            ++leftOut;
        } else if (artwork) {
            artworkSize += *artwork;
        }
        Record withoutArtwork = record;
        withoutArtwork.albumArt.reset();
        QString recordError;
        const std::optional<QJsonObject> object = encodeRecord(withoutArtwork, encode, &recordError);
        if (!object) {
            if (error) {
                *error = QStringLiteral("element %1: %2").arg(i).arg(recordError);
            }
            return false;
        }
        const QByteArray json = toCompactJson(*object);
        if (i > 0) {
            writing = put(",", 1);
        }
        if (artwork) {
            // First, where a sorted object has it ("albumArt" sorts before every other key), so
            // the JSON reader need not reorder the object.
            static constexpr char kOpening[] = "{\"albumArt\":\"";
            writing = writing && put(kOpening, qsizetype(sizeof kOpening) - 1);
            const std::string_view text = writing ? storedArtwork.storedText(*record.albumArt, position) : std::string_view();
            writing = writing && put(text.data(), qsizetype(text.size()))
                && (json.size() > 2 ? put("\",", 2) : put("\"", 1))
                && put(json.constData() + 1, json.size() - 1); // without the opening brace
        } else {
            writing = writing && put(json.constData(), json.size());
        }
    }
    if (!writing || !put("]", 1)) {
        return true; // the writer says why it stopped
    }
    if (leftOut > 0) {
        printDiagnosticLine(QStringLiteral("%1 rows are stored without their artwork: the artwork of the file reached %2 MB")
                      .arg(leftOut)
                      .arg(PlayoutFileStore::kLargestArtworkPerFile >> 20));
    }
    return true;
}

// The whole array in memory.
template <typename Record, typename Encode>
std::optional<QByteArray> encodedRecordFile(const QList<Record>& records, Encode encode, StoredArtwork& storedArtwork,
    QString* error)
{
    QByteArray out;
    storedArtwork.beginWrite(QString());
    const bool encoded = encodeRecordFile(records, encode, storedArtwork, error, [&out](const char* data, qsizetype size) {
        out.append(data, size);
        return true;
    });
    storedArtwork.endWrite(false);
    return encoded ? std::optional<QByteArray>(std::move(out)) : std::nullopt;
}

// The array straight into the file, which replaces the one at `path` atomically once whole.
template <typename Record, typename Encode>
FileWriteResult writeRecordFile(const QList<Record>& records, Encode encode, StoredArtwork& storedArtwork,
    const QString& path)
{
    AtomicFileWriter file(path);
    QString error;
    storedArtwork.beginWrite(path);
    const bool encoded = encodeRecordFile(records, encode, storedArtwork, &error,
        [&file](const char* data, qsizetype length) { return file.append(data, length); });
    const FileWriteResult written = encoded ? file.commit() : FileWriteResult{false, error};
    storedArtwork.endWrite(written.ok);
    return written;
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
    return encodedRecordFile(records, PersistedItem::encode, artwork ? *artwork : once, error);
}

std::optional<QByteArray> PlayoutFileStore::encodeHistory(const QList<PlayHistoryEntry>& entries, QString* error,
    StoredArtwork* artwork)
{
    StoredArtwork once;
    return encodedRecordFile(entries, PlayHistoryEntry::encode, artwork ? *artwork : once, error);
}

// Takes the rows, so that they are let go as soon as the records are made.
static QList<PersistedItem> recordsOf(QList<PlayoutItem> rows)
{
    QList<PersistedItem> records;
    records.reserve(rows.size());
    for (const PlayoutItem& item : std::as_const(rows)) {
        records.append(PersistedItem(item));
    }
    return records;
}

// On the queue. Counts the writes that reached the log file. A log equal to the one the files
// hold since this store's last whole write is not written again (a save asked for by an event that
// changed no row); the log file's size is checked too, in case something else wrote it.
//
// The log is encoded once, straight into the log's temporary file and, with the same bytes, the
// snapshot's: no copy of the whole file is held in memory. The log replaces its file first; only
// then does the snapshot replace its own.
static void writeLogFiles(const QList<PersistedItem>& records, const QString& logPath, const QString& snapshotPath,
    StoredArtwork& artwork, std::atomic<int>& written, PlayoutFileStore::WrittenLog& last)
{
    if (last.bytes >= 0 && last.logPath == logPath && last.snapshotPath == snapshotPath
        && QFileInfo(logPath).size() == last.bytes && last.records == records) {
        return;
    }
    last = {};
    AtomicFileWriter log(logPath);
    AtomicFileWriter snapshot(snapshotPath);
    qint64 size = 0;
    QString error;
    artwork.beginWrite(logPath);
    const bool encoded = encodeRecordFile(records, PersistedItem::encode, artwork, &error,
        [&](const char* data, qsizetype length) {
            size += length;
            snapshot.append(data, length); // its failure shows when it is committed, after the log's
            return log.append(data, length);
        });
    if (!encoded) {
        artwork.endWrite(false);
        printDiagnosticLine(QStringLiteral("Failed to save playout log: ") + error);
        return;
    }
    for (AtomicFileWriter* file : {&log, &snapshot}) {
        const FileWriteResult result = file->commit();
        if (file == &log) {
            artwork.endWrite(result.ok); // the texts are read back from the log file
        }
        if (!result) {
            printDiagnosticLine(QStringLiteral("Failed to save playout log: ") + result.error);
            return;
        }
        if (file == &log) {
            ++written;
        }
    }
    last = {records, logPath, snapshotPath, size};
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

// The rows stay shared with the log until the write starts and has turned them into records, not
// while it encodes and writes: an edit on the main thread while the list is shared copies every
// row, which on a long log costs that turn more than the edit itself, and the encoding and the
// writes take far longer than the records. A write still waiting behind another holds them.
void PlayoutFileStore::writeLog(const QList<PlayoutItem>& items, QString logPath, QString snapshotPath)
{
    const quint64 number = ++*m_latestLogWrite;
    m_queue.async([latest = m_latestLogWrite, number, shared = items, logPath = std::move(logPath),
                      snapshotPath = std::move(snapshotPath), artwork = m_logArtwork, written = m_logWritesDone,
                      last = m_writtenLog]() mutable {
        QList<PlayoutItem> rows = std::exchange(shared, {});
        if (latest->load() != number) {
            return;
        }
        const QList<PersistedItem> records = recordsOf(std::move(rows));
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
        if (const FileWriteResult written = writeRecordFile(entries, PlayHistoryEntry::encode, *artwork, path); !written) {
            printDiagnosticLine(QStringLiteral("Failed to save play history: ") + written.error);
        }
    });
}

void PlayoutFileStore::waitUntilWritten()
{
    m_queue.waitUntilIdle();
}

} // namespace kestovane
