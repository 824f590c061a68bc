/*
 * Sets up an imaging tab for tests from nothing but a list of carts. load() writes the carts as a
 * JSON metadata cache, has an ImagingManager publish its items from that cache, and puts an
 * ImagingLibraryView on top. The lookups by title read the store or the view's model, so they need
 * load() first, while logTitles() reads the engine directly. Preview requests of the view end in
 * previews and stops, where a test can check them.
 */
#pragma once

#include "ScriptedAlertService.h"
#include "TestFiles.h"
#include "TestHome.h"

#include "imaging/ImagingLibraryFiles.h"
#include "imaging/ImagingManager.h"
#include "imaging/views/ImagingLibraryView.h"
#include "platform/foundation/JsonConventions.h"
#include "playout/PlayoutEngine.h"

#include <QDir>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace kestovane::test {

// One cached file of the imaging folder "/I".
struct CartFixture {
    const char* file;
    const char* title;
    const char* type;
    // Null leaves the key out of the cache entry; an empty string would still be written.
    const char* duration = nullptr;
    const char* manualCategory = nullptr;
    std::optional<double> seguePoint = {};
};

// Sweepers, promos, a bed without duration and a promo filed under "Morning" by hand.
inline QList<CartFixture> standardCarts()
{
    // "Station logo" alone has a segue point, 27 s for a duration of 0:30. The fields are filled
    // by position, so its nullptr is needed to step over the manual category.
    return {
        {"1.mp3", "Station ID Sweep", "Sweepers", "0:08"},
        {"2.mp3", "Slide sweeper", "Sweepers", "0:06"},
        {"3.mp3", "Idents Sweeper", "Sweepers", "0:05"},
        {"4.mp3", "Hit Sweep", "Sweepers", "0:04"},
        {"5.mp3", "Station logo", "Station Promos", "0:30", nullptr, 27.0},
        {"6.mp3", "Café promo", "Station Promos", "0:20"},
        {"7.mp3", "Cafe bed", "Music Beds"},
        {"8.mp3", "Morning spot", "Station Promos", "0:15", "Morning"},
    };
}

// An imaging tab over a store filled from a written cache, with a recording previewer and
// scripted alerts.
class ImagingTabTest : public KestovaneTest {
protected:
    struct Preview {
        QUrl url;
        double start;
        std::optional<double> end;
    };

    ImagingTabTest() { PlayoutEngine::registerRuleDefaults(); }

    void load(const QList<CartFixture>& carts = standardCarts())
    {
        // The cache has to be on disk before the manager publishes from it, hence the file first
        // and the store second.
        QJsonObject cache;
        for (const CartFixture& cart : carts) {
            QJsonObject entry{{"title", cart.title}, {"type", cart.type}};
            if (cart.duration) {
                entry.insert("duration", cart.duration);
            }
            if (cart.manualCategory) {
                entry.insert("customCategory", cart.manualCategory);
            }
            if (cart.seguePoint) {
                entry.insert("seguePointSeconds", *cart.seguePoint);
            }
            cache.insert(QStringLiteral("/I/") + cart.file, entry);
        }
        putFile(QDir(ImagingManager::defaultCacheDir()).filePath(kImagingMetadataFileName), toCompactJson(cache));
        // The injected reader returns an empty ImagingMediaInfo for whatever path it is given, so
        // the carts need no audio files behind them.
        store = std::make_unique<ImagingManager>([](const QString&) { return ImagingMediaInfo{}; });
        store->publishCachedCarts({QUrl::fromLocalFile("/I")});
        // The cache entry carries only the category's name. The category itself, with its colour
        // and symbol, is added here.
        for (const CartFixture& cart : carts) {
            if (cart.manualCategory) {
                store->addCustomCategory(cart.manualCategory, "#F97316", "sun.max.fill");
            }
        }
        ImagingLibraryModel::Services services;
        services.imaging = store.get();
        services.engine = &engine;
        services.preview.play = [this](const QUrl& url, double start, std::optional<double> end) {
            previews.append({url, start, end});
        };
        services.preview.stop = [this] { ++stops; };
        view = std::make_unique<ImagingLibraryView>(services, &paneCategory);
        view->resize(980, 620);
    }

    ImagingLibraryModel& model() { return view->model(); }

    const ImagingItem& cart(const QString& title) const
    {
        for (const ImagingItem& item : store->items()) {
            if (item.title == title) {
                return item;
            }
        }
        // A miss is recorded as a test failure and the caller runs on with a blank item. It is
        // static because the function returns a reference.
        static ImagingItem none;
        ADD_FAILURE() << "no cart " << title.toStdString();
        return none;
    }
    QUuid id(const QString& title) const { return cart(title).id; }

    QStringList titles(const QList<ImagingItem>& items) const
    {
        QStringList list;
        for (const ImagingItem& item : items) {
            list.append(item.title);
        }
        return list;
    }
    QStringList visibleTitles() { return titles(model().visibleItems()); }
    QStringList logTitles() const
    {
        QStringList list;
        for (const PlayoutItem& item : engine.items()) {
            list.append(item.title);
        }
        return list;
    }
    QSet<QUuid> ids(std::initializer_list<const char*> names) const
    {
        QSet<QUuid> set;
        for (const char* name : names) {
            // Decoding as UTF-8 lets an accented name such as "Café promo" match. An unknown name
            // fails the test through cart().
            set.insert(id(QString::fromUtf8(name)));
        }
        return set;
    }

    ScriptedAlerts alerts;
    PlayoutEngine engine;
    std::optional<QString> paneCategory;
    std::unique_ptr<ImagingManager> store;
    // Holds the addresses of the engine, paneCategory and the store. It is declared after them and
    // so destroyed before them.
    std::unique_ptr<ImagingLibraryView> view;
    QList<Preview> previews;
    int stops = 0;
};

} // namespace kestovane::test
