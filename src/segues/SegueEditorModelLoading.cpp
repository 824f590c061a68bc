// Loading the analyses of the editor's three items: what the caches hold first, so that lanes
// analysed before draw at once, then a decode of the files not cached.

#include "segues/SegueEditorModel.h"

#include "analysis/AudioAnalysisRequests.h"
#include "analysis/AutomaticSegue.h"
#include "segues/SegueEditorLimits.h"

#include <QPointer>

#include <array>
#include <memory>

namespace kestovane {

namespace {

using Limits = SegueEditorLimits;
using Analyses = std::array<std::optional<AudioAnalysis>, 3>; // A, B, third
using Urls = std::array<std::optional<QUrl>, 3>;

// Collects the three answers of one phase, in whatever order they arrive, and hands them over
// together once the last one is in.
class ThreeAnswers {
public:
    explicit ThreeAnswers(std::function<void(Analyses)> done) : m_done(std::move(done)) {}

    AudioAnalysisRequests::AnalysisHandler slot(std::size_t index, std::shared_ptr<ThreeAnswers> self)
    {
        return [index, self = std::move(self)](std::optional<AudioAnalysis> analysis) {
            self->m_answers[index] = std::move(analysis);
            if (--self->m_pending == 0) {
                self->m_done(std::move(self->m_answers));
            }
        };
    }

private:
    std::function<void(Analyses)> m_done;
    Analyses m_answers;
    int m_pending = 3;
};

// Phase 1: the caches only. No URL gives nothing.
void cachedAnalysis(const std::optional<QUrl>& url, AudioAnalysisRequests::AnalysisHandler done)
{
    if (!url) {
        done(std::nullopt);
        return;
    }
    AudioAnalysisRequests::shared().cachedAudioAnalysis(*url, std::move(done));
}

// Phase 2: an analysis found in the caches is handed back as it is; the others are decoded.
void loadAnalysisIfNeeded(std::optional<AudioAnalysis> found, const std::optional<QUrl>& url,
    AudioAnalysisRequests::AnalysisHandler done)
{
    if (found || !url) {
        done(std::move(found));
        return;
    }
    AudioAnalysisRequests::shared().loadAudioAnalysis(
        *url, SegueEditorModel::waveformResolution, AnalysisPriority::utility, std::move(done));
}

} // namespace

void SegueEditorModel::loadTrackAnalyses()
{
    if (m_analysisLoadStarted) {
        return;
    }
    m_analysisLoadStarted = true;
    const PlayoutItem* third = thirdItem();
    const Urls urls{trackA().url, trackB().url, third ? std::optional<QUrl>(third->url) : std::nullopt};
    const bool hasThird = third != nullptr;
    const QPointer<SegueEditorModel> self(this);

    auto decoded = [self](Analyses analyses) {
        if (self) {
            self->applyLoadedAnalyses(std::move(analyses[0]), std::move(analyses[1]), std::move(analyses[2]));
        }
    };
    auto cached = [self, urls, hasThird, decoded](Analyses found) {
        if (!self) {
            return;
        }
        if (found[0]) {
            self->setAnalysisA(found[0]);
            self->setLoadingA(false);
        }
        if (found[1]) {
            self->setAnalysisB(found[1]);
            self->setLoadingB(false);
        }
        if (found[2]) {
            self->setAnalysisIncomingOverlayPartner(found[2]);
        }
        if (found[2] || !hasThird) {
            self->setLoadingIncomingOverlayPartner(false);
        }
        auto answers = std::make_shared<ThreeAnswers>(decoded);
        for (std::size_t i = 0; i < urls.size(); ++i) {
            loadAnalysisIfNeeded(std::move(found[i]), urls[i], answers->slot(i, answers));
        }
    };
    auto answers = std::make_shared<ThreeAnswers>(cached);
    for (std::size_t i = 0; i < urls.size(); ++i) {
        cachedAnalysis(urls[i], answers->slot(i, answers));
    }
}

void SegueEditorModel::applyLoadedAnalyses(
    std::optional<AudioAnalysis> a, std::optional<AudioAnalysis> b, std::optional<AudioAnalysis> third)
{
    setAnalysisA(a);
    setAnalysisB(b);
    setAnalysisIncomingOverlayPartner(third);
    setLoadingA(false);
    setLoadingB(false);
    setLoadingIncomingOverlayPartner(false);

    // Held here in either mode (the overlap's own handler holds it only in transition mode); the
    // trims and fades are held by their handlers.
    setOverlapSeconds(Limits::overlap(m_overlapSeconds, maxOverlapSeconds()));
    setTrimTrackAEndSeconds(m_trimTrackAEndSeconds);
    setTrimTrackBStartSeconds(m_trimTrackBStartSeconds);
    setTrackAFadeOutSeconds(m_trackAFadeOutSeconds);
    setTrackBFadeInSeconds(m_trackBFadeInSeconds);

    if (m_overlapSeconds == 0.0 && a && b) {
        const double automatic = automaticOverlapSeconds(a->scan, b->scan);
        if (automatic > 0.0) {
            setOverlapSeconds(automatic);
        }
    }
}

} // namespace kestovane
