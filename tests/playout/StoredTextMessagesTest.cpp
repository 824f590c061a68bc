// Messages that carry text from a stored file or from outside (a stored value, a file name) show
// that text exactly as written, whatever placeholders or percent signs it holds.

#include "PersistenceTestSupport.h"
#include "PlayoutTestItems.h"

#include "platform/audio/AudioDecodeStatus.h"
#include "platform/foundation/AppPaths.h"
#include "platform/foundation/JsonConventions.h"
#include "playout/PlayoutFileStore.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kestovane;
using namespace kestovane::test;

namespace {

// Feeds text full of percent signs and numbered placeholders through two message paths, the log
// loader's printed lines and the audio decode message, and expects it back character for
// character. QString::arg replaces such placeholders, so text put in by one call can be rewritten
// by the next.
class StoredTextMessagesTest : public KestovaneTest {};

} // namespace

TEST_F(StoredTextMessagesTest, TheLogLoadLineQuotesAStoredSegueModeAsWritten)
{
    for (const QString mode : {"%1", "%2 of %1", "100%", "%%"}) {
        const QString logPath = QDir(AppPaths::kestovaneFolder()).filePath("playoutLog.json");
        QList<PersistedItem> records{PersistedItem(songRow("kept")), PersistedItem(songRow("odd"))};
        QJsonArray rows = QJsonDocument::fromJson(PlayoutFileStore::encodeLog(records).value()).array();
        QJsonObject odd = rows[1].toObject();
        QJsonObject segue = odd["segueToNext"].toObject();
        segue["mode"] = mode;
        odd["segueToNext"] = segue;
        // Qt's toObject() hands out copies, so each changed level must be stored back into its
        // parent, innermost first, or the edit is lost.
        rows[1] = odd;
        putFile(logPath, toCompactJson(rows));

        testing::internal::CaptureStdout();
        {
            // The capture starts before the engine exists and ends after this scope has destroyed
            // it, so lines printed while loading are caught.
            PlayoutEngine engine;
            engine.persistence().persistenceQueue().waitUntilIdle();
        }
        const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
        EXPECT_TRUE(printed.contains("has the unknown value \"" + mode + "\"")) << printed.toStdString();
        // Only "kept" loads; the row with the unknown mode is left out.
        EXPECT_TRUE(printed.contains("loaded 1 rows, 0 of them from the safety snapshot")) << printed.toStdString();
        QDir(AppPaths::kestovaneFolder()).removeRecursively();
    }
}

TEST_F(StoredTextMessagesTest, TheDamagedFileMessageNamesAnyFileAsWritten)
{
    for (const QString name : {"%2.mp3", "%1 %2.mp3", "100%.mp3"}) {
        // If the name went in first and the seconds in a second arg call, "%2.mp3" would come out
        // as "1.5.mp3".
        EXPECT_EQ(audioDecodeMessage(AudioDecodeStatus::partial, name, 1.5),
            "The audio file “" + name + "” is damaged or incomplete: only its first 1.5 seconds could be decoded.")
            << name.toStdString();
    }
}
