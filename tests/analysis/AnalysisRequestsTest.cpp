// Analysis requests: one computation per file however many ask, results served from memory and
// from the disk cache after a restart, waveforms reduced for the first request's target, and
// files that cannot be decoded.

#include "AnalysisTestFiles.h"

#include "analysis/AudioAnalysisComputation.h"
#include "analysis/AudioAnalysisRequests.h"
#include "analysis/SilenceScanner.h"

#include "EventLoopWait.h"

#include <QFile>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace kestovane::test {
namespace {

// Real computations that count how often they run.
struct CountedComputations {
    // The lambdas below capture these pointers by value, so the counts outlive any one request
    // object and add up across several. They are atomic because the computations run on worker
    // threads.
    std::shared_ptr<std::atomic<int>> analyses = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> scans = std::make_shared<std::atomic<int>>(0);

    AudioAnalysisRequests::Computations computations() const
    {
        return {[count = analyses](const QUrl& url, int target) {
                    ++*count;
                    return computeAudioAnalysis(url, target);
                },
            [count = scans](const QUrl& url) {
                ++*count;
                return computeSilenceScan(url);
            }};
    }
};

class AnalysisRequests : public KestovaneTest {
protected:
    QString cacheFile() const { return home.file("data/AudioAnalysisCache-v3.json"); }

    // Every call uses the same cache file and the same counters, so calling it a second time
    // within a test acts as a restart of the program.
    std::unique_ptr<AudioAnalysisRequests> makeRequests() const
    {
        return std::make_unique<AudioAnalysisRequests>(cacheFile(), counted.computations());
    }

    // Lets workers, the disk cache and the main thread run until `done` holds.
    template <typename Done>
    void settle(AudioAnalysisRequests& requests, Done done)
    {
        // One answer can need several passes between workers, disk cache and event loop, so each
        // round drains them in turn. The limit of 50 rounds turns a lost answer into a failure
        // instead of an endless loop.
        for (int round = 0; round < 50 && !done(); ++round) {
            analysisThreadPool().waitForDone();
            requests.diskCache().waitUntilIdle();
            processEvents();
        }
        // ASSERT needs a function that returns void, and on failure it leaves only this helper,
        // not the test that called it.
        ASSERT_TRUE(done());
    }

    CountedComputations counted;
};

TEST_F(AnalysisRequests, concurrentRequestsShareOneDecodeOfTheFile)
{
    const QUrl url = writeAnalysisFile(home, "song.wav", 20.0, toneBetween(1.0, 18.0));
    auto requests = makeRequests();
    std::vector<std::optional<AudioAnalysis>> results;
    // The requests go in back to back with no event processing between them, so they overlap and
    // have to join one computation.
    for (int i = 0; i < 4; ++i) {
        requests->loadAudioAnalysis(url, 900, AnalysisPriority::utility,
            [&](std::optional<AudioAnalysis> analysis) { results.push_back(std::move(analysis)); });
    }
    settle(*requests, [&] { return results.size() == 4; });

    EXPECT_EQ(counted.analyses->load(), 1);
    ASSERT_TRUE(results.front());
    for (const auto& result : results) {
        EXPECT_EQ(result, results.front());
    }
    EXPECT_NEAR(results.front()->waveform.audioStartSeconds, 1.0, 0.05);

    // The analysis holds the scan, and a later editor asking for more levels gets the cached
    // waveform reduced for the first request.
    std::optional<SilenceScanResult> scan;
    std::optional<AudioAnalysis> forEditor;
    requests->loadSilenceScan(url, [&](std::optional<SilenceScanResult> found) { scan = found; });
    requests->loadAudioAnalysis(url, 1600, AnalysisPriority::utility,
        [&](std::optional<AudioAnalysis> found) { forEditor = std::move(found); });
    settle(*requests, [&] { return scan && forEditor; });
    // No scan ran on its own: the request was met from the scan held inside the finished analysis.
    EXPECT_EQ(counted.scans->load(), 0);
    EXPECT_EQ(counted.analyses->load(), 1);
    EXPECT_EQ(*scan, results.front()->scan);
    // 1600 levels were asked for, yet the count made for 900 comes back, so the target plays no
    // part in finding a cached analysis.
    EXPECT_EQ(forEditor->waveform.samples.size(), results.front()->waveform.samples.size());
}

TEST_F(AnalysisRequests, aRestartIsServedFromTheDiskCache)
{
    const QUrl url = writeAnalysisFile(home, "song.wav", 12.0, toneBetween(2.0, 10.0));
    std::optional<AudioAnalysis> first;
    {
        // The inner scope destroys this object before the next one opens the same cache file, so
        // only the file carries the result over.
        auto requests = makeRequests();
        requests->loadAudioAnalysis(
            url, 1200, AnalysisPriority::utility, [&](std::optional<AudioAnalysis> found) { first = std::move(found); });
        settle(*requests, [&] { return first.has_value(); });
        // Saving waits for saveDelay, so the test clock is moved past it instead of sleeping. The
        // write must then finish before it is counted.
        clock.advance(AudioAnalysisDiskCache::saveDelay);
        requests->diskCache().waitUntilIdle();
        EXPECT_EQ(requests->diskCache().writeCount(), 1);
    }

    auto restarted = makeRequests();
    std::optional<AudioAnalysis> cached;
    // Kept apart from the result because an empty optional is an answer too; waiting for a value
    // would make a cache miss look like a lost callback.
    bool answered = false;
    restarted->cachedAudioAnalysis(url, [&](std::optional<AudioAnalysis> found) {
        cached = std::move(found);
        answered = true;
    });
    settle(*restarted, [&] { return answered; });
    EXPECT_EQ(cached, first);
    EXPECT_EQ(restarted->memoryCache().analysisCount(), 1) << "the stored analysis moved into memory";

    std::optional<SilenceScanResult> scan;
    restarted->loadSilenceScan(url, [&](std::optional<SilenceScanResult> found) { scan = found; });
    settle(*restarted, [&] { return scan.has_value(); });
    // This is still the one analysis from before the restart, as both objects share the counters.
    EXPECT_EQ(counted.analyses->load(), 1);
    EXPECT_EQ(counted.scans->load(), 0);

    // A rewritten file has a new key and is analysed again.
    writeAnalysisFile(home, "song.wav", 6.0, toneBetween(1.0, 5.0));
    std::optional<AudioAnalysis> rewritten;
    restarted->loadAudioAnalysis(
        url, 1200, AnalysisPriority::utility, [&](std::optional<AudioAnalysis> found) { rewritten = std::move(found); });
    settle(*restarted, [&] { return rewritten.has_value(); });
    EXPECT_EQ(counted.analyses->load(), 2);
    // The old file lasted 12 s, so a length near 6 shows that the stale entry was not served.
    EXPECT_NEAR(rewritten->waveform.duration, 6.0, 0.05);
}

TEST_F(AnalysisRequests, aFileThatCannotBeDecodedGivesNothingAndIsTriedAgain)
{
    const QString path = home.file("broken.mp3");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio at all");
    file.close();
    auto requests = makeRequests();
    // The expected answer is an empty scan, so arrivals are counted instead of waiting for a
    // value.
    int answers = 0;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        std::optional<SilenceScanResult> scan;
        requests->loadSilenceScan(QUrl::fromLocalFile(path), [&](std::optional<SilenceScanResult> found) {
            scan = found;
            ++answers;
        });
        // Waiting here keeps the attempts apart; if they overlapped, they could share one
        // computation and the count of 2 below would not hold.
        settle(*requests, [&] { return answers == attempt; });
        EXPECT_FALSE(scan);
    }
    // A failure is not remembered: both attempts ran a computation, and no scan is left in memory.
    EXPECT_EQ(counted.scans->load(), 2);
    EXPECT_EQ(requests->memoryCache().scanCount(), 0);
}

// Scans that wait at a gate until the test opens it, counting those that began.
struct GatedScans {
    // Guards isOpen. Waiting on the condition releases it, so several scans can be held at the
    // gate at once.
    std::mutex mutex;
    std::condition_variable opened;
    bool isOpen = false;
    // Raised before the wait, so it tells how many scans have reached the gate. The main thread
    // polls it without the mutex, hence the atomic.
    std::atomic<int> begun{0};

    // The scan lambda captures this, so the gate has to outlive every computation handed out here.
    AudioAnalysisRequests::Computations computations()
    {
        return {&computeAudioAnalysis, [this](const QUrl& url) {
                    ++begun;
                    std::unique_lock lock(mutex);
                    // The predicate lets a scan that arrives after open() pass straight through,
                    // and sends one that wakes without cause back to waiting.
                    opened.wait(lock, [this] { return isOpen; });
                    return computeSilenceScan(url);
                }};
    }
    void open()
    {
        std::lock_guard lock(mutex);
        isOpen = true;
        opened.notify_all();
    }
};

// With 4 workers there are 6 files: 0 to 3 fill the pool and block at the gate, while 4 and 5 stay
// queued. Both queued requests are withdrawn, but 5 still has a second request waiting, so it runs
// and 4 does not, which makes 5 scans. Asking for 4 again makes 6.
TEST_F(AnalysisRequests, aWithdrawnScanThatNobodyElseWaitsForNeverStarts)
{
    const int workers = analysisThreadPool().maxThreadCount();
    const QUrl first = writeAnalysisFile(home, "0.wav", 2.0, toneBetween(0.5, 1.5));
    QList<QUrl> files{first};
    for (int i = 1; i < workers + 2; ++i) {
        const QString path = home.file(QString::number(i) + ".wav");
        // Copies have equal content but their own paths, so each is scanned as a separate file.
        ASSERT_TRUE(QFile::copy(first.toLocalFile(), path));
        files.append(QUrl::fromLocalFile(path));
    }
    // Declared before the requests, so it is destroyed after them.
    GatedScans gate;
    AudioAnalysisRequests requests(cacheFile(), gate.computations());
    QList<AudioAnalysisRequests::ScanRequestId> ids;
    QSet<int> answered;
    for (int i = 0; i < files.size(); ++i) {
        ids.append(requests.loadSilenceScan(files[i], [&answered, i](std::optional<SilenceScanResult> scan) {
            EXPECT_TRUE(scan);
            answered.insert(i);
        }));
    }
    // A second request for the last file waits on the same computation.
    bool sharerAnswered = false;
    requests.loadSilenceScan(files.back(), [&](std::optional<SilenceScanResult> scan) { sharerAnswered = scan.has_value(); });
    // Every worker must hold a scan before the withdrawals, or one of the first files might still
    // be queued and be withdrawn as well. settle() cannot be used here: it waits for the pool to
    // finish, which a closed gate prevents.
    ASSERT_TRUE(processEventsUntil([&] { return gate.begun.load() == workers; }));

    QSet<int> withdrawn;
    for (int i = 0; i < ids.size(); ++i) {
        if (requests.withdrawSilenceScan(ids[i])) {
            withdrawn.insert(i);
        }
    }
    EXPECT_EQ(withdrawn, (QSet<int>{workers, workers + 1})) << "the files being decoded cannot be withdrawn";
    gate.open();
    ASSERT_TRUE(processEventsUntil([&] { return answered.size() == workers && sharerAnswered; }));
    // Drains the pool and then the event loop, so that an unwanted scan or answer would have shown
    // up before the checks below.
    analysisThreadPool().waitForDone();
    processEvents();
    EXPECT_EQ(gate.begun.load(), workers + 1) << "only the computation somebody still waits for starts";
    EXPECT_FALSE(answered.contains(workers));
    EXPECT_FALSE(answered.contains(workers + 1)) << "a withdrawn request is never answered";
    EXPECT_FALSE(requests.withdrawSilenceScan(ids.front())) << "an answered request";

    // The file withdrawn by everyone is scanned afresh by the next request.
    bool again = false;
    requests.loadSilenceScan(files[workers], [&](std::optional<SilenceScanResult> scan) { again = scan.has_value(); });
    ASSERT_TRUE(processEventsUntil([&] { return again; }));
    EXPECT_EQ(gate.begun.load(), workers + 2);
}

TEST(MakeAudioAnalysis, reducesToBucketsOfTheTargetAndScalesToThePeak)
{
    struct Case {
        std::size_t samples;
        int target;
        std::size_t levels;
    };
    // Buckets hold a whole number of samples, so the result can exceed the target: 8000 / 1400 is
    // 5.7, and buckets of 5 give 1600 levels. A target of 0 folds all ten samples into one level.
    const Case cases[] = {{1000, 900, 1000}, {8000, 1400, 1600}, {96000, 1200, 1200}, {10, 0, 1}};
    for (const Case& c : cases) {
        std::vector<float> samples(c.samples);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Levels cycle from 0.2 to 0.5, so the peak of 1.0 expected below can only come from
            // scaling.
            samples[i] = 0.2f + 0.3f * float(i % 7) / 6.0f;
        }
        const AudioAnalysis analysis = makeAudioAnalysis(samples, c.target, 100.0);
        EXPECT_EQ(analysis.waveform.samples.size(), c.levels) << c.samples << " for " << c.target;
        EXPECT_FLOAT_EQ(*std::max_element(analysis.waveform.samples.begin(), analysis.waveform.samples.end()), 1.0f);
        EXPECT_EQ(analysis.waveform.audioEndSeconds, analysis.scan.audioEndSeconds);
    }

    // The peak is 0 here, and the levels must stay 0 instead of becoming NaN through a division by
    // it. 4000 / 900 is 4.4, hence buckets of 4.
    const AudioAnalysis silent = makeAudioAnalysis(std::vector<float>(4000, 0.0f), 900, 16.0);
    EXPECT_EQ(silent.waveform.samples, std::vector<float>(4000 / 4, 0.0f));
}

} // namespace
} // namespace kestovane::test
