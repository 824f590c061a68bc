/*
 * Gives the settings tests a model's surroundings without real work behind them: preferences,
 * audio settings, and hooks that record being called. A test passes countingHooks() to a model or
 * view, drives it, then reads the counts in calls and the last folders handed over. Folder lists
 * that the model should find are written with storeFolders(). The hooks capture the fixture, so
 * models and views must not outlive it.
 */
#pragma once

#include "TestHome.h"

#include "audio/AudioSettings.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/SettingsWindowModel.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

namespace kestovane::test {

// A settings window's model on a fresh home, with hooks that count their calls.
class SettingsFixture : public KestovaneTest {
protected:
    SettingsWindowHooks countingHooks()
    {
        SettingsWindowHooks hooks;
        // Makes a hook that raises the count under its name. Reading a name that was never counted
        // gives 0, because QMap's operator[] inserts a default value, so tests can compare with 0
        // directly.
        const auto counter = [this](const char* name) { return [this, name] { ++calls[name]; }; };
        hooks.requestMicrophonePermission = counter("requestPermission");
        hooks.refreshMicrophonePermissionState = counter("refreshPermissionState");
        // The force flag picks the key, so a forced and an unforced apply are counted apart.
        hooks.applyMicrophoneSettings = [this](bool force) { ++calls[force ? "applySettings(force)" : "applySettings"]; };
        hooks.loadBroadcastConfigs = counter("loadBroadcastConfigs");
        hooks.refreshLameAvailability = counter("refreshLameAvailability");
        hooks.writeNowPlayingFile = counter("writeNowPlayingFile");
        hooks.cancelMaintenanceScans = counter("cancelMaintenanceScans");
        hooks.scanImagingFolders = [this](const QList<QUrl>& folders) {
            ++calls["scanImagingFolders"];
            scannedImagingFolders = folders;
        };
        hooks.clearImagingLibrary = counter("clearImagingLibrary");
        hooks.applyImagingFolderCategories = [this](const QList<ImagingFolderCategorySuggestion>&, const QUrl& folder) {
            ++calls["applyImagingFolderCategories"];
            categorisedFolder = folder;
        };
        hooks.fetchPublishedChangelog = counter("fetchPublishedChangelog");
        hooks.fetchDocs = counter("fetchDocs");
        return hooks;
    }

    // Stores real folders under a library's list key, as the folder steps do.
    QList<QUrl> storeFolders(const QString& listKey, const QStringList& names)
    {
        QJsonArray list;
        QList<QUrl> urls;
        for (const QString& name : names) {
            const QString path = home.file(name);
            // The folder is made first so that it exists by the time its bookmark is created.
            QDir().mkpath(path);
            urls.append(QUrl::fromLocalFile(path));
            // A bookmark is raw bytes, which JSON cannot hold, so it is stored as Base64. Base64
            // is plain ASCII and loses nothing in Latin-1.
            list.append(QString::fromLatin1(Bookmarks::create(urls.last())->toBase64()));
        }
        defaults.setData(listKey, QJsonDocument(list).toJson(QJsonDocument::Compact));
        return urls;
    }

    UserDefaults& defaults = UserDefaults::standard();
    // Declared after defaults, which it is built from. Members are initialised in the order of
    // declaration.
    AudioSettings audioSettings{defaults, &clock};
    QMap<QString, int> calls;
    QList<QUrl> scannedImagingFolders;
    QUrl categorisedFolder;
};

} // namespace kestovane::test
