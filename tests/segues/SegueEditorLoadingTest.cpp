// Loading the segue editor's analyses: cached ones first, decodes for the rest, and the overlap,
// trims and fades held to the real lengths once all three have arrived.

#include "SegueEditorTestSupport.h"

#include "AudioFixtures.h"
#include "EventLoopWait.h"

#include "analysis/AnalysisCacheKey.h"
#include "analysis/AudioAnalysisComputation.h"
#include "analysis/AudioAnalysisRequests.h"
#include "analysis/AutomaticSegue.h"
#include "analysis/SilenceScanner.h"

#include <QSet>
#include <QSignalSpy>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace kestovane::test {
namespace {

using Mode = SegueSettings::Mode;

// Decodes files for real, except that the decode of a file the test holds waits on its worker
// until the test lets it go.
class HeldDecodes {
public:
    // Returns the two computations in the order the aggregate expects: the analysis, which can be
    // held, and the silence scan, which runs unchanged. The lambda copies the shared pointer, so a
    // worker still waiting keeps the mutex and the condition alive whatever happens to this
    // object.
    AudioAnalysisRequests::Computations computations() const
    {
        return {[shared = m_shared](const QUrl& url, int resolution) {
                    // Counted before the wait, so that a test can see decodes() reach 1 while the
                    // worker is still held.
                    ++shared->decodes;
                    shared->lastResolution = resolution;
                    std::unique_lock lock(shared->mutex);
                    // Returns at once for a file that is not held. The condition is checked again
                    // after every wake-up, so a spurious one does not let a held file through.
                    shared->released.wait(lock, [&] { return !shared->held.contains(url); });
                    // The real decode runs without the lock. Otherwise one slow decode would block
                    // the other workers as well as hold() and releaseAll().
                    lock.unlock();
                    return computeAudioAnalysis(url, resolution);
                },
            &computeSilenceScan};
    }

    // Has to be called before loading starts, because a decode that has already passed the wait is
    // no longer stopped.
    void hold(const QUrl& url)
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->held.insert(url);
    }

    void releaseAll()
    {
        {
            const std::lock_guard lock(m_shared->mutex);
            m_shared->held.clear();
        }
        // Notified after the inner scope has released the mutex, so woken workers do not run
        // straight into a lock that is still taken. All are woken, since several may be waiting
        // for different files.
        m_shared->released.notify_all();
    }

    int decodes() const { return m_shared->decodes; }
    int lastResolution() const { return m_shared->lastResolution; }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable released;
        QSet<QUrl> held;
        // Atomic because workers write these without the mutex while the test's thread reads them.
        std::atomic<int> decodes = 0;
        std::atomic<int> lastResolution = 0;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
};

// Makes its own request object the shared one for the length of a test, so the editor's loading
// goes through caches the test can fill and decodes it can hold.
class SegueEditorLoading : public KestovaneTest {
protected:
    SegueEditorLoading() { AudioAnalysisRequests::setShared(&requests); }

    // The order matters. Held decodes are released first, or waitForDone() would wait for ever.
    // Once the workers and the disk cache are idle, processEvents() delivers answers still queued
    // while the request object exists. The shared pointer is cleared last, before the members it
    // points to are destroyed.
    ~SegueEditorLoading() override
    {
        decodes.releaseAll();
        analysisThreadPool().waitForDone();
        requests.diskCache().waitUntilIdle();
        processEvents();
        AudioAnalysisRequests::setShared(nullptr);
    }

    // A 440 Hz tone from the start to `toneEnd`, silence after it to `seconds`.
    QUrl toneFile(const QString& name, double seconds, double toneEnd)
    {
        const QString path = home.file(name + QStringLiteral(".wav"));
        // The tone stops at toneEnd while the file runs on to its full length, so a decode
        // measures an end of sound that differs from the duration.
        const QString expression = QStringLiteral("if(lt(t,%1),0.5*sin(2*PI*440*t),0)").arg(toneEnd);
        writeAudioFile(path, AudioFileFormat::wav16, TestSignal{{expression}, seconds, 8000});
        return QUrl::fromLocalFile(path);
    }

    // Stores the analysis in memory under the key computed from the URL, so that loading finds it
    // and starts no decode. It must run before the request is moved into the model, as the tests
    // read the URLs from that request.
    void cache(const QUrl& url, const AudioAnalysis& analysis)
    {
        requests.memoryCache().storeAnalysis(analysis, analysisCacheKey(url));
    }

    // True once none of the three is loading. It says nothing about success: a missing file also
    // ends its loading.
    static bool loaded(const SegueEditorModel& model)
    {
        return !model.loadingA() && !model.loadingB() && !model.loadingIncomingOverlayPartner();
    }

    // Declared before the request object, whose initializer calls computations() on it. Members
    // are built in declaration order, so swapping the two would use this one before it exists.
    HeldDecodes decodes;
    AudioAnalysisRequests requests{home.file("data/AudioAnalysisCache-v3.json"), decodes.computations()};
};

TEST_F(SegueEditorLoading, allCachedAppliesAtOnceWithoutDecoding)
{
    SegueEditorRequest request = editorRequest();
    request.incomingOverlayPartner = editorItem(QStringLiteral("Partner"));
    const AudioAnalysis outgoing = analysisOf(40, 0, 36.5);
    cache(request.trackA.url, outgoing);
    cache(request.trackB.url, analysisOf(30, 0.5));
    cache(request.incomingOverlayPartner->url, analysisOf(6));
    SegueEditorModel model(std::move(request));
    QSignalSpy overlaps(&model, &SegueEditorModel::overlapSecondsChanged);

    model.loadTrackAnalyses();
    // Even a cached analysis is delivered through the event loop, so callers must not expect
    // results when loadTrackAnalyses() returns.
    EXPECT_TRUE(model.loadingA()) << "answers arrive after the call";
    ASSERT_TRUE(processEventsUntil([&] { return loaded(model); }));
    EXPECT_EQ(model.analysisA(), outgoing);
    EXPECT_EQ(model.analysisB()->scan.audioStartSeconds, 0.5);
    EXPECT_EQ(model.analysisIncomingOverlayPartner()->scan.duration, 6);
    EXPECT_TRUE(model.canPreview());
    EXPECT_EQ(decodes.decodes(), 0);
    // The stored overlap of 0 gives way to the automatic one: 40 - 36.5 = 3.5 s of trailing
    // silence plus 0.08, or 3.58.
    EXPECT_DOUBLE_EQ(model.overlapSeconds(), automaticOverlapSeconds(outgoing.scan));
    EXPECT_EQ(overlaps.count(), 1) << "the automatic overlap is proposed once";

    // A second call must not start over, since that could propose an overlap again after the user
    // has changed it. Events are processed so that a late signal would still be counted.
    model.loadTrackAnalyses();
    processEvents();
    EXPECT_EQ(overlaps.count(), 1) << "loading runs once";
}

TEST_F(SegueEditorLoading, aCachedTrackShowsWhileTheOtherDecodes)
{
    SegueEditorRequest request = editorRequest();
    request.trackB.url = toneFile(QStringLiteral("incoming"), 6, 5);
    const AudioAnalysis outgoing = analysisOf(40, 0, 36.5);
    cache(request.trackA.url, outgoing);
    // Held before loading starts, which fixes the order of arrival: track A from the cache first,
    // track B when the test allows it.
    decodes.hold(request.trackB.url);
    SegueEditorModel model(std::move(request));

    model.loadTrackAnalyses();
    ASSERT_TRUE(processEventsUntil([&] { return model.analysisA().has_value(); }));
    // Waits until the worker has really entered the decode. The checks below then describe a load
    // in progress and not one that has yet to begin.
    ASSERT_TRUE(processEventsUntil([&] { return decodes.decodes() == 1; }));
    processEvents();
    EXPECT_FALSE(model.loadingA());
    EXPECT_TRUE(model.loadingB());
    EXPECT_FALSE(model.analysisB());
    EXPECT_FALSE(model.loadingIncomingOverlayPartner()) << "there is no third item";
    EXPECT_EQ(model.overlapSeconds(), 0) << "nothing is clamped or proposed before all have arrived";

    decodes.releaseAll();
    ASSERT_TRUE(processEventsUntil([&] { return loaded(model); }));
    ASSERT_TRUE(model.analysisB());
    // A tolerance is used because this length comes from decoding a real file and not from a
    // prepared analysis.
    EXPECT_NEAR(model.analysisB()->scan.duration, 6, 0.05);
    EXPECT_EQ(decodes.lastResolution(), SegueEditorModel::waveformResolution);
    EXPECT_FALSE(model.analysisIncomingOverlayPartner());
    EXPECT_DOUBLE_EQ(model.overlapSeconds(), automaticOverlapSeconds(outgoing.scan));
}

// Loading that fails lowers the loading flag and leaves the analysis empty, so the editor does not
// wait for ever. Finished loading is therefore not enough for a preview, and the overlap stays at
// 0 although track A was measured.
TEST_F(SegueEditorLoading, aMissingFileEndsItsLoadingWithoutAnAnalysis)
{
    SegueEditorRequest request = editorRequest();
    request.trackA.url = toneFile(QStringLiteral("outgoing"), 6, 5);
    request.trackB.url = QUrl::fromLocalFile(home.file(QStringLiteral("gone.wav")));
    request.incomingOverlayPartner = editorItem(QStringLiteral("Partner"));
    request.incomingOverlayPartner->url = QUrl::fromLocalFile(home.file(QStringLiteral("also-gone.wav")));
    SegueEditorModel model(std::move(request));

    model.loadTrackAnalyses();
    ASSERT_TRUE(processEventsUntil([&] { return loaded(model); }));
    ASSERT_TRUE(model.analysisA());
    EXPECT_NEAR(model.analysisA()->scan.audioEndSeconds, 5, 0.1);
    EXPECT_FALSE(model.analysisB());
    EXPECT_FALSE(model.analysisIncomingOverlayPartner());
    EXPECT_EQ(model.overlapSeconds(), 0) << "no automatic overlap without track B";
    EXPECT_FALSE(model.canPreview());
}

TEST_F(SegueEditorLoading, answersForAnEditorThatIsGoneAreDropped)
{
    SegueEditorRequest request = editorRequest();
    request.trackB.url = toneFile(QStringLiteral("incoming"), 3, 2);
    cache(request.trackA.url, analysisOf(40));
    decodes.hold(request.trackB.url);
    auto model = std::make_unique<SegueEditorModel>(std::move(request));
    model->loadTrackAnalyses();
    ASSERT_TRUE(processEventsUntil([&] { return decodes.decodes() == 1; }));
    // Destroys the editor while the worker is still inside its decode, so the answer is certain to
    // arrive after it is gone.
    model.reset();

    decodes.releaseAll();
    // The cache starts with track A's analysis, and track B's makes it two, which shows that the
    // decode finished and was kept without the editor. The events processed next give a stray
    // answer the chance to reach the destroyed model; the test passes by getting through them.
    ASSERT_TRUE(processEventsUntil([&] { return requests.memoryCache().analysisCount() == 2; }));
    processEvents();
}

// One set of stored settings and the value left once the analyses have arrived. `stored` changes
// default settings before the editor is built, so the values reach it without passing through the
// clamping setters.
struct ArrivalCase {
    const char* what;
    std::function<void(SegueSettings&)> stored;
    double lengthA;
    double lengthB; // below 0: track B could not be analysed
    std::function<double(const SegueEditorModel&)> read;
    double expected;
};

TEST(SegueEditorArrival, valuesAreHeldToTheRealLengths)
{
    // Track A of 40 s sounds until 36.5 s: its automatic overlap is 3.5 + 0.08.
    const double automatic = automaticOverlapSeconds(analysisOf(40, 0, 36.5).scan);
    const auto overlap = [](const SegueEditorModel& m) { return m.overlapSeconds(); };
    const auto fadeOut = [](const SegueEditorModel& m) { return m.trackAFadeOutSeconds(); };
    // An overlap of 0 counts as not chosen and takes the automatic one, as does one that is not a
    // number, while 0.01 is kept. Unlike an edit by setOverlapSeconds(), arrival clamps the
    // overlap in overlay mode too. Fades stop at 8 s or at the playable length less 0.05: a track
    // of 0.5 s allows 0.45, and one of 0.05 s counts as 0.15 and allows 0.1. Track B's trim on 10
    // s stops at 9.85, below the fixed 30.
    const ArrivalCase cases[] = {
        {"an overlap of 0 takes the automatic one", [](auto&) {}, 40, 30, overlap, automatic},
        {"in overlay mode too", [](auto& s) { s.mode = Mode::overlay; }, 40, 30, overlap, automatic},
        {"an overlap of 0.01 stays", [](auto& s) { s.overlapSeconds = 0.01; }, 40, 30, overlap, 0.01},
        {"a gap of 200 becomes 120", [](auto& s) { s.overlapSeconds = -200; }, 40, 30, overlap, -120},
        {"also in overlay mode", [](auto& s) {
                s.overlapSeconds = -200;
                s.mode = Mode::overlay;
            },
            40, 30, overlap, -120},
        {"an overlap above the longest", [](auto& s) { s.overlapSeconds = 500; }, 40, 30, overlap, 40 + 60},
        {"an overlap that is not a number",
            [](auto& s) { s.overlapSeconds = kNaN; }, 40, 30, overlap, automatic},
        {"no automatic overlap without track B", [](auto&) {}, 40, -1, overlap, 0},
        {"a fade of 10 s on a long track", [](auto& s) { s.trackAFadeOutSeconds = 10; }, 40, 30, fadeOut, 8},
        {"a fade of 10 s on a track of 0.5 s", [](auto& s) { s.trackAFadeOutSeconds = 10; }, 0.5, 30, fadeOut, 0.45},
        {"a fade on a track of 0.05 s: the least playable length less the margin",
            [](auto& s) { s.trackAFadeOutSeconds = 10; }, 0.05, 30, fadeOut, 0.1},
        {"a fade-in of 10 s", [](auto& s) { s.trackBFadeInSeconds = 10; }, 40, 30,
            [](auto& m) { return m.trackBFadeInSeconds(); }, 8},
        {"a trim of A beyond its limit", [](auto& s) { s.trimTrackAEndSeconds = 45; }, 40, 30,
            [](auto& m) { return m.trimTrackAEndSeconds(); }, 30},
        {"a trim of B beyond a short track", [](auto& s) { s.trimTrackBStartSeconds = 45; }, 40, 10,
            [](auto& m) { return m.trimTrackBStartSeconds(); }, 10 - 0.15},
    };
    for (const ArrivalCase& c : cases) {
        SegueSettings stored;
        c.stored(stored);
        SegueEditorModel model(editorRequest(stored));
        const std::optional<AudioAnalysis> b = c.lengthB >= 0 ? std::optional(analysisOf(c.lengthB)) : std::nullopt;
        // The end of the sound is held to the track's length, so that the 0.5 s and 0.05 s tracks
        // do not claim sound beyond their own end. All three results arrive in one call, which
        // also ends the loading of a third item that does not exist.
        model.applyLoadedAnalyses(analysisOf(c.lengthA, 0, std::min(c.lengthA, 36.5)), b, std::nullopt);
        EXPECT_FALSE(model.loadingA() || model.loadingB() || model.loadingIncomingOverlayPartner()) << c.what;
        EXPECT_DOUBLE_EQ(c.read(model), c.expected) << c.what;
    }
}

} // namespace
} // namespace kestovane::test
