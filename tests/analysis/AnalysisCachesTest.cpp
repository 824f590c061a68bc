// The analysis caches: keys that name a file in one state, the memory cache's use orders, and the
// disk cache's file: bounds, a delayed save that writes a burst once, damaged files and records
// that could not be written.

#include "TestHome.h"

#include "analysis/AnalysisCacheKey.h"
#include "analysis/AudioAnalysisCache.h"
#include "analysis/AudioAnalysisDiskCache.h"
#include "platform/foundation/JsonConventions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace kestovane::test {
namespace {

// Every field but the start and the confidence follows from `end`, so a test can tell from the
// record alone which key it was stored under.
SilenceScanResult scanEndingAt(double end)
{
    SilenceScanResult scan;
    scan.audioStartSeconds = 0.5;
    scan.audioEndSeconds = end;
    scan.duration = end + 1.0;
    scan.confidence = 0.9;
    return scan;
}

AudioAnalysis analysisEndingAt(double end)
{
    AudioAnalysis analysis;
    analysis.scan = scanEndingAt(end);
    // These samples are exact in binary, so an analysis read back from JSON can be compared with
    // ==.
    analysis.waveform.samples = {0.0f, 0.5f, 1.0f, 0.25f};
    analysis.waveform.duration = analysis.scan.duration;
    analysis.waveform.audioStartSeconds = analysis.scan.audioStartSeconds;
    analysis.waveform.audioEndSeconds = end;
    return analysis;
}

QString keyNumber(int i)
{
    // Has the form analysisCacheKey() gives, without a file behind it; different numbers give
    // different keys.
    return QStringLiteral("v9|/music/%1.mp3|1|0.0").arg(i);
}

bool writeText(const QString& path, const QByteArray& bytes)
{
    // The folder may not exist yet, and QFile does not create it. A failure here shows up when the
    // file is opened.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readText(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so callers notice it by what they expect of the
    // contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// --- Keys -------------------------------------------------------------------------------------

class AnalysisCacheKey : public KestovaneTest {};

TEST_F(AnalysisCacheKey, namesThePathSizeAndModificationDateOfTheFile)
{
    const QString path = home.file("a/b.mp3");
    ASSERT_TRUE(writeText(path, QByteArray(1234, 'x')));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The half second shows that the key keeps fractions of a second. The time can only be set
    // while the file is open.
    ASSERT_TRUE(file.setFileTime(dateFromSecondsSinceReferenceDate(700000000.5), QFileDevice::FileModificationTime));
    file.close();

    EXPECT_EQ(analysisCacheKey(QUrl::fromLocalFile(path)), "v9|" + path + "|1234|700000000.5");
    // The test never creates a/x, yet the path has to come down to the same key as the plain one.
    EXPECT_EQ(analysisCacheKey(QUrl::fromLocalFile(home.file("a/./x/../b.mp3"))), "v9|" + path + "|1234|700000000.5");
    // A missing file still gets a key, with size 0 and date 0.0 in place of the real ones.
    EXPECT_EQ(analysisCacheKey(QUrl::fromLocalFile(home.file("a/missing.mp3"))),
        "v9|" + home.file("a/missing.mp3") + "|0|0.0");

    // Rewriting the file gives a new key.
    ASSERT_TRUE(writeText(path, QByteArray(10, 'y')));
    EXPECT_NE(analysisCacheKey(QUrl::fromLocalFile(path)), "v9|" + path + "|1234|700000000.5");
}

TEST(DecimalTextWithPoint, writesTheShortestPositionalTextWithAPoint)
{
    // Whole numbers keep a ".0", 1e20 is written out without an exponent, and NaN, which has no
    // decimal text, becomes "0.0".
    const std::pair<double, const char*> cases[] = {{3.0, "3.0"}, {700000000.5, "700000000.5"}, {0.1, "0.1"},
        {-12.25, "-12.25"}, {1e20, "100000000000000000000.0"},
        {std::numeric_limits<double>::quiet_NaN(), "0.0"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(decimalTextWithPoint(value), QString::fromLatin1(text)) << value;
    }
}

// --- Memory cache -----------------------------------------------------------------------------

TEST(AudioAnalysisCacheLimits, analysesEvictTheLeastRecentlyUsedKey)
{
    AudioAnalysisCache cache;
    for (int i = 0; i < AudioAnalysisCache::maxAnalyses; ++i) {
        cache.storeAnalysis(analysisEndingAt(i), keyNumber(i));
    }
    // Looking key 0 up makes key 1 the least recently used.
    ASSERT_TRUE(cache.cachedAnalysis(keyNumber(0)));
    // Number 96 has to be a key the loop did not store, so this test needs maxAnalyses to be 96 or
    // less. Otherwise nothing would be evicted.
    cache.storeAnalysis(analysisEndingAt(96), keyNumber(96));

    EXPECT_EQ(cache.analysisCount(), AudioAnalysisCache::maxAnalyses);
    EXPECT_TRUE(cache.cachedAnalysis(keyNumber(0)));
    EXPECT_FALSE(cache.cachedAnalysis(keyNumber(1)));
    // The evicted analysis's scan stays: it still has its place in the scan order.
    ASSERT_TRUE(cache.cachedScan(keyNumber(1)));
    EXPECT_EQ(cache.cachedScan(keyNumber(1))->audioEndSeconds, 1.0);
}

TEST(AudioAnalysisCacheLimits, scansLeaveTheScanOrderButStayWhileTheirAnalysisIsCached)
{
    AudioAnalysisCache cache;
    // Storing an analysis puts its key into the scan order too, so key 0 is the oldest entry there
    // before the loop adds its first scan.
    cache.storeAnalysis(analysisEndingAt(0), keyNumber(0));
    for (int i = 1; i <= AudioAnalysisCache::maxScans; ++i) {
        cache.storeScan(scanEndingAt(i), keyNumber(i));
    }
    // 769 keys have entered the scan order: key 0 left it, and key 1 goes with the next one.
    cache.storeScan(scanEndingAt(769), keyNumber(769));

    EXPECT_EQ(cache.scanOrder().size(), AudioAnalysisCache::maxScans);
    EXPECT_FALSE(cache.scanOrder().contains(keyNumber(0)));
    // Keys 0 and 1 have both left the scan order. Key 1 had only its scan and is gone, while key 0
    // is still answered from its cached analysis.
    EXPECT_FALSE(cache.cachedScan(keyNumber(1)));
    const std::optional<SilenceScanResult> kept = cache.cachedScan(keyNumber(0));
    ASSERT_TRUE(kept) << "the analysis of the same key is cached";
    EXPECT_EQ(kept->audioEndSeconds, 0.0);
}

// --- Disk store -------------------------------------------------------------------------------

TEST(AnalysisDiskStoreFile, readsWhatItCanAndRefusesWhatIsNotACacheFile)
{
    // Neither this scan nor those in the table below have a confidence, and they still have to be
    // read: a record without one is not damaged.
    const QByteArray goodAnalysis = R"({"waveform":{"samples":[0,1],"duration":10,"audioStartSeconds":1,)"
                                    R"("audioEndSeconds":9},"scan":{"audioStartSeconds":1,"audioEndSeconds":9,"duration":10}})";
    struct Case {
        const char* file;
        QByteArray bytes;
        bool readable;
        int analyses;
        int scans;
        // Entries dropped from a file that is otherwise read. For a refused file the three counts
        // are not looked at.
        int skipped;
    };
    // Damage counts at two levels. A root or an "analyses" that is not an object refuses the whole
    // file; a single bad entry is skipped and counted, and its neighbours are kept.
    const Case cases[] = {
        {"not JSON", "{\"analyses\": {", false, 0, 0, 0},
        {"an array", "[]", false, 0, 0, 0},
        {"analyses of the wrong kind", R"({"analyses": []})", false, 0, 0, 0},
        {"nothing stored", "{}", true, 0, 0, 0},
        {"one analysis lacks its scan",
            R"({"analyses":{"good":)" + goodAnalysis + R"(,"bad":{"waveform":{"samples":[],"duration":1,)"
                + R"("audioStartSeconds":0,"audioEndSeconds":1}}}})",
            true, 1, 0, 1},
        {"a scan that is not an object", R"({"scans":{"a":5,"b":{"audioStartSeconds":0,"audioEndSeconds":1,"duration":2}}})",
            true, 0, 1, 1},
        // A key written twice counts once, with its last value, as Qt reads the object.
        {"a bad scan written over by a good one",
            R"({"scans":{"a":5,"a":{"audioStartSeconds":0,"audioEndSeconds":1,"duration":2}}})", true, 0, 1, 0},
        {"a good scan written over by a bad one",
            R"({"scans":{"a":{"audioStartSeconds":0,"audioEndSeconds":1,"duration":2},"a":5}})", true, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const std::optional<AnalysisDiskStore::Decoded> decoded = AnalysisDiskStore::decode(c.bytes);
        ASSERT_EQ(decoded.has_value(), c.readable) << c.file;
        if (decoded) {
            EXPECT_EQ(decoded->store.analysisCount(), c.analyses) << c.file;
            EXPECT_EQ(decoded->store.scanCount(), c.scans) << c.file;
            EXPECT_EQ(decoded->skippedEntries, c.skipped) << c.file;
        }
    }

    // Without order lists the orders follow the stored entries, and the scan of an analysis is
    // found although "scans" is missing.
    const auto onlyAnalyses = AnalysisDiskStore::decode(R"({"analyses":{"k":)" + goodAnalysis + "}}");
    ASSERT_TRUE(onlyAnalyses);
    EXPECT_EQ(onlyAnalyses->store.analysisOrder(), QStringList{"k"});
    // scanCount() leaves out scans that exist only inside an analysis, so it is 0 here although
    // scan("k") finds one.
    EXPECT_EQ(onlyAnalyses->store.scanCount(), 0);
    EXPECT_TRUE(onlyAnalyses->store.scan("k"));
}

TEST(AnalysisDiskStoreFile, boundsKeepTheScanOfAnEvictedAnalysisAndSurviveARoundTrip)
{
    AnalysisDiskStore store;
    // Runs one past the bound on purpose: the last insert pushes out key 0, the oldest, and its
    // scan has to stay behind.
    for (int i = 0; i <= AnalysisDiskStore::maxAnalyses; ++i) {
        ASSERT_TRUE(store.insertAnalysis(analysisEndingAt(i), keyNumber(i)));
    }
    EXPECT_EQ(store.analysisCount(), AnalysisDiskStore::maxAnalyses);
    EXPECT_FALSE(store.analysis(keyNumber(0)));
    ASSERT_TRUE(store.scan(keyNumber(0)));
    // File names may hold any character but "/" and NUL.
    const QString oddKey = QStringLiteral("v9|/m/\"odd\" \\ name\n\u00c4\u266b.mp3|1|0.0");
    ASSERT_TRUE(store.insertScan(scanEndingAt(3), oddKey));

    const auto reread = AnalysisDiskStore::decode(store.encode());
    ASSERT_TRUE(reread);
    // The order has to be written out to survive: a Qt JSON object sorts its keys as text, which
    // puts 10.mp3 before 2.mp3.
    EXPECT_EQ(reread->store.analysisOrder(), store.analysisOrder());
    EXPECT_EQ(reread->store.scanOrder(), store.scanOrder());
    // Number 1500 has to lie between 1 and maxAnalyses, or the loop never stored it or it was
    // evicted.
    EXPECT_EQ(reread->store.analysis(keyNumber(1500)), analysisEndingAt(1500));
    EXPECT_EQ(reread->store.scan(oddKey), scanEndingAt(3));
}

// --- Disk cache -------------------------------------------------------------------------------

class AnalysisDiskCache : public KestovaneTest {
protected:
    QString cacheFile() const { return home.file("cache/AudioAnalysisCache-v3.json"); }

    // Makes the cache's callback answer look like a plain return value. The callback writes to
    // locals by reference, so the function has to wait for it before returning: waitUntilIdle()
    // lets the cache finish its work, then processEvents() delivers the answer. Swapping the two
    // could process events before there is an answer to deliver.
    template <typename Record>
    static std::optional<Record> lookUp(AudioAnalysisDiskCache& cache, const QString& key)
    {
        std::optional<Record> found;
        bool answered = false;
        const auto done = [&](std::optional<Record> value) {
            found = std::move(value);
            answered = true;
        };
        // With a plain `if` both calls would have to compile, and the callback takes only one of
        // the two record types.
        if constexpr (std::is_same_v<Record, AudioAnalysis>) {
            cache.storedAnalysis(key, done);
        } else {
            cache.storedScan(key, done);
        }
        cache.waitUntilIdle();
        processEvents();
        // An empty result alone could mean "not stored" or "never answered"; the flag tells them
        // apart.
        EXPECT_TRUE(answered);
        return found;
    }
};

TEST_F(AnalysisDiskCache, aBurstOfStoresIsWrittenOnceAQuarterSecondAfterTheLast)
{
    AudioAnalysisDiskCache cache(cacheFile());
    EXPECT_FALSE(lookUp<SilenceScanResult>(cache, keyNumber(0)));
    for (int i = 0; i < 10; ++i) {
        cache.storeScan(scanEndingAt(i), keyNumber(i));
        // Each step has to be shorter than saveDelay, or a save would fall due in the middle of
        // the burst.
        clock.advance(0.01);
    }
    // Lets work already under way finish first; otherwise the file might be missing only because a
    // write had not got there yet.
    cache.waitUntilIdle();
    EXPECT_FALSE(QFileInfo::exists(cacheFile())) << "nothing is written while stores keep coming";

    clock.advance(AudioAnalysisDiskCache::saveDelay);
    cache.waitUntilIdle();
    // One write for ten stores, and the count of 10 below shows that this one write holds them
    // all.
    EXPECT_EQ(cache.writeCount(), 1);
    const auto written = AnalysisDiskStore::decode(readText(cacheFile()));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->store.scanCount(), 10);
    EXPECT_EQ(written->store.scan(keyNumber(9)), scanEndingAt(9));
}

TEST_F(AnalysisDiskCache, anUnreadableFileIsMovedAsideAndTheCacheRebuilt)
{
    ASSERT_TRUE(writeText(cacheFile(), "{\"analyses\": [garbage"));
    AudioAnalysisDiskCache cache(cacheFile());
    // The lookup also waits until the cache is idle, so the damaged file has been read and moved
    // by the time the folder is listed.
    EXPECT_FALSE(lookUp<AudioAnalysis>(cache, keyNumber(1)));

    const QStringList aside = QDir(home.file("cache")).entryList({"AudioAnalysisCache-v3.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    // The moved file has to keep its bytes exactly; the rebuilt cache starts under the old name.
    EXPECT_EQ(readText(home.file("cache/" + aside.front())), "{\"analyses\": [garbage");

    cache.storeAnalysis(analysisEndingAt(1), keyNumber(1));
    // Saves without moving the clock, so the file can be read on the next line.
    cache.flushPendingSave();
    const auto rebuilt = AnalysisDiskStore::decode(readText(cacheFile()));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->store.analysis(keyNumber(1)), analysisEndingAt(1));
}

// JSON has no NaN or infinity, so such a record cannot be written as it is. Bad sample levels are
// replaced by 0 and the analysis kept; a bad confidence or duration costs the whole record. All
// four records share one save, so a record that made it fail would take the good one with it.
TEST_F(AnalysisDiskCache, aRecordThatCannotBeWrittenNeverBlocksLaterSaves)
{
    AudioAnalysisDiskCache cache(cacheFile());
    const double nan = std::numeric_limits<double>::quiet_NaN();
    SilenceScanResult broken = scanEndingAt(5);
    broken.confidence = nan;
    AudioAnalysis noisyLevels = analysisEndingAt(6);
    noisyLevels.waveform.samples[1] = std::numeric_limits<float>::infinity();
    AudioAnalysis brokenTimes = analysisEndingAt(7);
    brokenTimes.waveform.duration = nan;

    cache.storeScan(broken, "broken scan");
    cache.storeAnalysis(noisyLevels, "noisy levels");
    cache.storeAnalysis(brokenTimes, "broken times");
    cache.storeScan(scanEndingAt(8), "good scan");
    cache.flushPendingSave();

    const auto written = AnalysisDiskStore::decode(readText(cacheFile()));
    ASSERT_TRUE(written) << "the save went through";
    EXPECT_EQ(written->store.scan("good scan"), scanEndingAt(8));
    EXPECT_FALSE(written->store.scan("broken scan"));
    EXPECT_FALSE(written->store.analysis("broken times"));
    const std::optional<AudioAnalysis> cleaned = written->store.analysis("noisy levels");
    ASSERT_TRUE(cleaned);
    // Only the infinite second sample has changed, to 0; the other three come back as they were
    // stored.
    EXPECT_EQ(cleaned->waveform.samples, (std::vector<float>{0.0f, 0.0f, 1.0f, 0.25f}));
}

} // namespace
} // namespace kestovane::test
