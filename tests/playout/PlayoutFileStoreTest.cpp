#include "PersistenceTestSupport.h"
#include "PlayoutTestItems.h"

#include "platform/foundation/SerialQueue.h"
#include "playout/PlayoutFileStore.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <functional>
#include <thread>
#include <vector>

using namespace kestovane;
using namespace kestovane::test;

namespace {

class PlayoutFileStoreTest : public KestovaneTest {};

std::optional<QByteArray> artworkOfSize(int size)
{
    if (size < 0) {
        return std::nullopt;
    }
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = char(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

// A PNG of noise larger than a row stores as it is, so its file holds it scaled.
QByteArray largeNoisePicture()
{
    QImage image(800, 800, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            line[x] = QRandomGenerator::global()->generate();
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST_F(PlayoutFileStoreTest, ArtworkOfAnyLengthComesBackFromBothFilesExactly)
{
    QList<PersistedItem> rows;
    QList<PlayHistoryEntry> entries;
    for (int size : {-1, 0, 1, 2, 3, 4, 5, 6, 300 * 1024 + 1}) {
        PlayoutItem item = songRow(QString::number(size));
        item.albumArt = artworkOfSize(size);
        rows.append(PersistedItem(item));
        entries.append({clock.now(), item.url, item.title, std::nullopt, std::nullopt, item.albumArt, std::nullopt, "song"});
    }
    const QByteArray log = *PlayoutFileStore::encodeLog(rows);
    const QByteArray history = *PlayoutFileStore::encodeHistory(entries);
    for (const QByteArray& file : {log, history}) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        ASSERT_EQ(document.array().size(), rows.size());
        EXPECT_FALSE(file.contains('\n'));
    }

    putFile(home.file("log.json"), log);
    putFile(home.file("history.json"), history);
    const auto readRows = PlayoutFileStore::readLog(home.file("log.json"));
    const auto readEntries = PlayoutFileStore::readHistory(home.file("history.json"));
    ASSERT_EQ(readRows.records.size(), rows.size());
    ASSERT_EQ(readEntries.records, entries);
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(readRows.records[i].albumArt, rows[i].albumArt) << rows[i].title.toStdString();
        EXPECT_EQ(readRows.records[i].id, rows[i].id);
    }
    EXPECT_EQ(*PlayoutFileStore::encodeLog({}), "[]");
}

TEST_F(PlayoutFileStoreTest, AValueThatCannotBeStoredFailsTheWholeFile)
{
    PlayoutItem broken = songRow("broken");
    broken.introPointSeconds = std::numeric_limits<double>::infinity();
    QString error;
    EXPECT_EQ(PlayoutFileStore::encodeLog({PersistedItem(songRow("fine")), PersistedItem(broken)}, &error), std::nullopt);
    EXPECT_TRUE(error.contains("introPointSeconds")) << error.toStdString();

    PlayHistoryEntry undated{QDateTime(), std::nullopt, "undated", std::nullopt, std::nullopt, QByteArray("x"), std::nullopt, "song"};
    EXPECT_EQ(PlayoutFileStore::encodeHistory({undated}, &error), std::nullopt);
    EXPECT_TRUE(error.contains("date")) << error.toStdString();
}

TEST_F(PlayoutFileStoreTest, AKeptArtworkEncodingServesLaterSavesAndGoesWhenItsRowChanges)
{
    QList<PersistedItem> rows;
    for (int i = 0; i < 3; ++i) {
        PlayoutItem item = songRow(QString::number(i));
        item.albumArt = artworkOfSize(100 + i);
        rows.append(PersistedItem(item));
    }
    StoredArtwork kept;
    const QByteArray first = *PlayoutFileStore::encodeLog(rows, nullptr, &kept);
    EXPECT_EQ(kept.keptCount(), 3);
    EXPECT_EQ(*PlayoutFileStore::encodeLog(rows, nullptr, &kept), first);

    // The same bytes in a buffer of their own (as a row read back from a file holds them) and a
    // changed picture: both are encoded from their bytes, and the old texts are let go.
    rows[0].albumArt = QByteArray(rows[0].albumArt->constData(), rows[0].albumArt->size());
    rows[1].albumArt = artworkOfSize(7);
    const QByteArray changed = *PlayoutFileStore::encodeLog(rows, nullptr, &kept);
    EXPECT_EQ(changed, *PlayoutFileStore::encodeLog(rows));
    EXPECT_NE(changed, first);
    EXPECT_EQ(kept.keptCount(), 3);
    putFile(home.file("log.json"), changed);
    const auto read = PlayoutFileStore::readLog(home.file("log.json"));
    ASSERT_EQ(read.records.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(read.records[i].albumArt, rows[i].albumArt) << i;
    }
}

// A save takes the artwork texts of unchanged rows back from the log file it last wrote, at their
// new places when rows moved; whatever happened to that file since, both files end up holding
// exactly the log's encoding, never a text the file no longer holds as written.
TEST_F(PlayoutFileStoreTest, ASaveAfterAnEditHoldsTheLogsEncodingWhateverBecameOfTheLastFile)
{
    struct Case {
        const char* name;
        std::function<void(const QString& logPath)> meanwhile;
    };
    const auto flipFirstArtworkText = [](const QString& logPath) {
        QByteArray bytes = contentsOf(logPath);
        const qsizetype text = bytes.indexOf("\"albumArt\":\"") + 12;
        bytes[text] = bytes[text] == 'A' ? 'B' : 'A'; // the same size, another picture
        putFile(logPath, bytes);
    };
    const std::vector<Case> cases{
        {"left alone", [](const QString&) {}},
        {"changed in place, same size", flipFirstArtworkText},
        {"replaced by another file of the same size", [](const QString& logPath) {
             const QByteArray bytes = contentsOf(logPath);
             QFile::remove(logPath);
             putFile(logPath, QByteArray(bytes.size(), ' '));
         }},
        {"removed", [](const QString& logPath) { QFile::remove(logPath); }},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SerialQueue queue(QStringLiteral("test"));
        PlayoutFileStore store(queue);
        const QString logPath = home.file(QStringLiteral("%1/log.json").arg(testCase.name));
        const QString snapshotPath = home.file(QStringLiteral("%1/snapshot.json").arg(testCase.name));
        QList<PlayoutItem> rows = numberedSongs(4);
        for (int i = 0; i < rows.size(); ++i) {
            rows[i].albumArt = i == 3 ? largeNoisePicture() : artworkOfSize(3000 + i);
        }
        ASSERT_GT(rows[3].albumArt->size(), StoredArtwork::kLargestStoredArtwork);
        store.writeLog(rows, logPath, snapshotPath);
        store.waitUntilWritten();
        testCase.meanwhile(logPath);

        PlayoutItem added = numberedSongs(5).last();
        added.albumArt = artworkOfSize(2000);
        rows.insert(0, added); // every text after it moves
        rows[2].albumArt = artworkOfSize(1500);
        store.writeLog(rows, logPath, snapshotPath);
        store.waitUntilWritten();
        QList<PersistedItem> records;
        for (const PlayoutItem& row : rows) {
            records.append(PersistedItem(row));
        }
        const QByteArray encoded = *PlayoutFileStore::encodeLog(records);
        EXPECT_EQ(contentsOf(logPath), encoded);
        EXPECT_EQ(contentsOf(snapshotPath), encoded);
    }
}

// Reading a file of many megabytes gives the text of each record back once it is read: every
// later record still reads whole, and a record that cannot be read is still named by its id.
TEST_F(PlayoutFileStoreTest, ALargeLogReadsWholeAndNamesTheRecordItCouldNotRead)
{
    QList<PlayoutItem> rows = numberedSongs(60);
    for (PlayoutItem& row : rows) {
        row.albumArt = artworkOfSize(300 * 1024);
    }
    QList<PersistedItem> records;
    for (const PlayoutItem& row : rows) {
        records.append(PersistedItem(row));
    }
    QByteArray bytes = *PlayoutFileStore::encodeLog(records);
    ASSERT_GT(bytes.size(), 20 << 20);
    ASSERT_EQ(bytes.count("\"title\":\"30\""), 1);
    bytes.replace("\"title\":\"30\"", "\"name\":\"30\"");
    putFile(home.file("log.json"), bytes);

    const auto read = PlayoutFileStore::readLog(home.file("log.json"));
    ASSERT_EQ(read.records.size(), 59);
    for (int i = 0; i < 59; ++i) {
        const PlayoutItem& row = rows[i < 30 ? i : i + 1];
        EXPECT_EQ(read.records[i].id, row.id) << i;
        EXPECT_EQ(read.records[i].albumArt, row.albumArt) << i;
    }
    ASSERT_EQ(read.lost.size(), 1);
    EXPECT_EQ(read.lost[0].position, 30);
    EXPECT_EQ(read.lost[0].id, rows[30].id);
}

// A save asked for by an event that changed no row (a row that faded out after a Next had already
// been marked played) writes nothing; a changed row, or a log file something else wrote, is
// written again.
TEST_F(PlayoutFileStoreTest, ALogTheFilesAlreadyHoldIsNotWrittenAgain)
{
    SerialQueue queue(QStringLiteral("test"));
    PlayoutFileStore store(queue);
    const QString logPath = home.file("log.json");
    const QString snapshotPath = home.file("snapshot.json");
    QList<PlayoutItem> rows = numberedSongs(3);
    const auto save = [&] {
        store.writeLog(rows, logPath, snapshotPath);
        store.waitUntilWritten();
        return store.logWritesDone();
    };

    EXPECT_EQ(save(), 1);
    EXPECT_EQ(save(), 1) << "the same log";
    rows[1].status = PlayoutItem::PlayoutStatus::played;
    EXPECT_EQ(save(), 2);
    putFile(logPath, "[]");
    EXPECT_EQ(save(), 3) << "the log file was written by something else";
    EXPECT_EQ(contentsOf(snapshotPath), contentsOf(logPath));
}

// An edit on the main thread while the rows are still shared with a save copies every one of them:
// the save lets them go once it has made its records, long before its files are written.
TEST_F(PlayoutFileStoreTest, ASaveLetsTheRowsGoBeforeItWritesTheFiles)
{
    SerialQueue queue(QStringLiteral("test"));
    PlayoutFileStore store(queue);
    const QString logPath = home.file("log.json");
    QList<PlayoutItem> rows;
    for (int i = 0; i < 12; ++i) {
        PlayoutItem item = songRow(QString::number(i));
        item.albumArt = QByteArray(4 << 20, char('a' + i)); // about 130 MB of files to write
        rows.append(item);
    }

    store.writeLog(rows, logPath, home.file("snapshot.json"));
    const QDeadlineTimer deadline(60000);
    while (!rows.isDetached() && !deadline.hasExpired()) {
        std::this_thread::yield();
    }
    EXPECT_FALSE(QFileInfo::exists(logPath)) << "the rows were held until the log file was written";
    store.waitUntilWritten();
    EXPECT_EQ(store.logWritesDone(), 1);
}

// The log is written to its file and its snapshot as it is encoded: both hold exactly the encoded
// bytes, and a row that cannot be stored leaves both files as they were, with nothing beside them.
TEST_F(PlayoutFileStoreTest, ASaveWritesTheEncodedBytesToBothFilesOrLeavesThemAsTheyWere)
{
    SerialQueue queue(QStringLiteral("test"));
    PlayoutFileStore store(queue);
    const QString logPath = home.file("files/log.json");
    const QString snapshotPath = home.file("files/snapshot.json");
    QList<PersistedItem> rows;
    for (int i = 0; i < 4; ++i) {
        PlayoutItem item = songRow(QString::number(i));
        item.albumArt = artworkOfSize(i == 2 ? 3 << 20 : 1000 + i);
        rows.append(PersistedItem(item));
    }
    store.writeLog(rows, logPath, snapshotPath);
    store.waitUntilWritten();
    const QByteArray encoded = *PlayoutFileStore::encodeLog(rows);
    EXPECT_EQ(contentsOf(logPath), encoded);
    EXPECT_EQ(contentsOf(snapshotPath), encoded);

    PlayoutItem broken = songRow("broken");
    broken.introPointSeconds = std::numeric_limits<double>::infinity();
    rows.append(PersistedItem(broken));
    store.writeLog(rows, logPath, snapshotPath);
    store.waitUntilWritten();
    EXPECT_EQ(contentsOf(logPath), encoded);
    EXPECT_EQ(contentsOf(snapshotPath), encoded);
    EXPECT_EQ(QDir(home.file("files")).entryList(QDir::Files | QDir::Hidden), (QStringList{"log.json", "snapshot.json"}));
    EXPECT_EQ(store.logWritesDone(), 1);
}
