#pragma once

#include "../platform/audio/FloatWavWriter.h"
#include "../playout/PlayoutTestItems.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "platform/audio/OfflineAudioOutput.h"
#include "platform/foundation/JsonConventions.h"
#include "playout/PlayoutEngine.h"
#include "shows/ShowLibraryStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace kestovane::test {

inline QStringList showNames(const QList<SavedShowRecord>& shows)
{
    QStringList names;
    for (const SavedShowRecord& show : shows) {
        names += show.name;
    }
    return names;
}

// One show as the file holds it, with `rows` minimal rows.
inline QJsonObject storedShow(const QString& name, double updatedAt, int rows = 1)
{
    QJsonArray items;
    for (int i = 0; i < rows; ++i) {
        items.append(QJsonObject{{"id", uuidText(QUuid::createUuid())}, {"url", "file:///music/a.mp3"},
            {"title", name + QString::number(i)}, {"itemType", "song"}, {"segueToNext", QJsonObject{}}});
    }
    return QJsonObject{{"id", uuidText(QUuid::createUuid())}, {"name", name}, {"iconSymbol", "radio"},
        {"createdAt", 0.0}, {"updatedAt", updatedAt}, {"items", items}};
}

// A fresh home, the manual clock, and a real engine whose program renders offline on that clock.
class SavedShowsTest : public KestovaneTest {
protected:
    SavedShowsTest() { output.start(); }

    QString storePath() const { return ShowLibraryStore::defaultStorageURL().toLocalFile(); }
    QJsonArray fileArray() const { return QJsonDocument::fromJson(contentsOf(storePath())).array(); }
    void putShows(const QJsonArray& shows) const { putFile(storePath(), QJsonDocument(shows).toJson()); }

    // A queued song of `seconds` seconds of a quiet tone, in a real file.
    PlayoutItem playableSong(const QString& title, int seconds = 4)
    {
        const QString path = home.file(title + QStringLiteral(".wav"));
        EXPECT_TRUE(writeFloatWav(path, 48000, std::vector<float>(std::size_t(2 * 48000 * seconds), 0.1f)));
        PlayoutItem item = songRow(title);
        item.url = QUrl::fromLocalFile(path);
        item.duration = QStringLiteral("0:%1").arg(seconds, 2, 10, QLatin1Char('0'));
        return item;
    }

    PlayoutEngine engine;
    OfflineAudioOutput output{engine.audioGraph(), clock};
};

} // namespace kestovane::test
