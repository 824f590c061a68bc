#include "PersistenceTestSupport.h"
#include "PlayoutTestItems.h"

#include "platform/foundation/SerialQueue.h"
#include "playout/PlayoutFileStore.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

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
