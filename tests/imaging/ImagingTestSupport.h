#pragma once

#include "TestFiles.h"
#include "TestHome.h"
#include "imaging/ImagingLibraryFiles.h"
#include "imaging/ImagingManager.h"
#include "platform/foundation/JsonConventions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <memory>

namespace kestovane::test {

// A cache entry as "imaging_metadata.json" holds it.
inline QJsonObject cacheEntry(const char* title, const char* type, const char* manualCategory = nullptr)
{
    QJsonObject object{{"title", title}, {"type", type}};
    if (manualCategory) {
        object.insert("customCategory", manualCategory);
    }
    return object;
}

inline QStringList titlesOf(const QList<ImagingItem>& items)
{
    QStringList titles;
    for (const ImagingItem& item : items) {
        titles.append(item.title);
    }
    return titles;
}

inline QStringList pathsOf(const QList<ImagingItem>& items)
{
    QStringList paths;
    for (const ImagingItem& item : items) {
        paths.append(item.url.path());
    }
    return paths;
}

// A reader that reads no file: the title is the file's base name in capitals, the length 7 s.
inline ImagingMediaInfo fakeMediaInfo(const QString& path)
{
    ImagingMediaInfo info;
    info.readable = true;
    info.title = QFileInfo(path).completeBaseName().toUpper();
    info.durationSeconds = 7.0;
    return info;
}

// Counts the files read, for tests that check which files a scan reads.
class CountingReader {
public:
    ImagingMediaReader reader()
    {
        return [this](const QString& path) {
            ++m_count;
            return fakeMediaInfo(path);
        };
    }
    int count() const { return m_count.load(); }

private:
    std::atomic<int> m_count{0};
};

// A reader that holds every file whose name contains `held` until release(); the others are read
// at once. Release it before the manager goes (its workers wait for the held reads).
class GatedReader {
public:
    explicit GatedReader(QString held) : m_held(std::move(held)) {}
    ~GatedReader() { release(); }

    ImagingMediaReader reader()
    {
        return [this](const QString& path) {
            if (QFileInfo(path).fileName().contains(m_held)) {
                std::unique_lock lock(m_mutex);
                ++m_waiting;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return m_released; });
            }
            return fakeMediaInfo(path);
        };
    }
    // Runs the main loop (which starts the reads) until `count` reads are being held.
    void waitUntilHolding(int count)
    {
        for (;;) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            std::unique_lock lock(m_mutex);
            if (m_changed.wait_for(lock, std::chrono::milliseconds(5), [&] { return m_waiting >= count; })) {
                return;
            }
        }
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    QString m_held;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
    bool m_released = false;
};

class ImagingTest : public KestovaneTest {
protected:
    QString cacheFile(const char* name) const
    {
        return QDir(ImagingManager::defaultCacheDir()).filePath(QString::fromLatin1(name));
    }
    QString metadataFile() const { return cacheFile(kImagingMetadataFileName); }
    QString customizationFile() const { return cacheFile(kImagingCustomizationFileName); }

    void putJson(const QString& path, const QByteArray& json) { putFile(path, json); }

    QJsonObject jsonOf(const QString& path) const
    {
        return QJsonDocument::fromJson(contentsOf(path)).object();
    }

    // An empty file with an audio extension at `relative` below the test home; its URL.
    QUrl audioFile(const QString& relative)
    {
        const QString path = home.file(relative);
        putFile(path, QByteArray());
        return QUrl::fromLocalFile(path);
    }
    QUrl folder(const QString& relative) const { return QUrl::fromLocalFile(home.file(relative)); }

    // Runs the main loop until the manager's scan has ended.
    static void waitForScan(ImagingManager& manager)
    {
        manager.waitForBackgroundWork();
        ASSERT_FALSE(manager.isImporting()) << "the scan did not end";
    }

    // The saves of the manager written out now.
    static void flushWrites(ImagingManager& manager) { manager.flushPendingSaves(); }
};

} // namespace kestovane::test
