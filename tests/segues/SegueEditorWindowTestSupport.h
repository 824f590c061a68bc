#pragma once

#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "SegueEditorTestSupport.h"

#include "analysis/AudioAnalysisRequests.h"
#include "platform/audio/OfflineAudioOutput.h"
#include "segues/SeguePreviewEngine.h"
#include "segues/views/SegueEditorWindow.h"
#include "segues/views/SegueTimelineCanvas.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <vector>

namespace kestovane::test {

// Editor windows on three tone files (A 12 s, B 10 s after 0.5 s of silence, X 3 s) whose
// analyses are decoded for real by a service of the test's own; previews render offline on the
// test's clock.
class SegueEditorWindowRig : public KestovaneTest {
protected:
    static constexpr int kRate = 22050;

    SegueEditorWindowRig()
    {
        AudioAnalysisRequests::setShared(&requests);
        // A and X swell and fall, so their waveforms show a shape.
        itemA = toneItem(QStringLiteral("Alpha"), QStringLiteral("0.5*sin(2*PI*440*t)*(0.55+0.45*sin(2*PI*0.6*t))"), 12.0);
        itemB = toneItem(QStringLiteral("Bravo"), sineExpression(660.0, 0.5, 0.5), 10.0);
        itemX = toneItem(QStringLiteral("Xray"), QStringLiteral("0.5*sin(2*PI*880*t)*(0.5+0.5*sin(2*PI*1.3*t))"), 3.0);
        itemA.artist = QStringLiteral("The Alphas");
    }
    ~SegueEditorWindowRig() override
    {
        for (const QPointer<SegueEditorWindow>& window : windows) {
            delete window.data();
        }
        flushDeletes();
        AudioAnalysisRequests::setShared(nullptr);
    }

    PlayoutItem toneItem(const QString& title, const QString& expression, double seconds)
    {
        return toneFileItem(home, title, expression, seconds, kRate);
    }

    SeguePreviewEngine::Options offlineOptions()
    {
        SeguePreviewEngine::Options options;
        options.makeOutput = [this](AudioGraph& graph) { return std::make_unique<OfflineAudioOutput>(graph, clock); };
        return options;
    }

    SegueEditorRequest request(bool withPartner = false, SegueSettings existing = {})
    {
        SegueEditorRequest request;
        request.trackA = itemA;
        request.trackB = itemB;
        if (withPartner) {
            request.incomingOverlayPartner = itemX;
            request.incomingOverlayOffsetSeconds = 1.0;
        }
        request.existingSettings = existing;
        request.onSave = [this](const SegueSettings& settings, std::optional<double> offset) {
            saves.push_back({settings, offset});
        };
        return request;
    }

    // A shown editor whose analyses have arrived.
    SegueEditorWindow& open(SegueEditorRequest editorRequest)
    {
        auto* window = new SegueEditorWindow(std::move(editorRequest), offlineOptions());
        windows.push_back(window);
        window->show();
        waitForAnalyses(*window);
        return *window;
    }
    SegueEditorWindow& open(bool withPartner = false, SegueSettings existing = {})
    {
        return open(request(withPartner, existing));
    }
    // Also lets the analysis cache's delayed save run, so only the editor's timers stay pending.
    void waitForAnalyses(SegueEditorWindow& window)
    {
        const SegueEditorModel& model = window.model();
        EXPECT_TRUE(processEventsUntil(
            [&] { return !model.loadingA() && !model.loadingB() && !model.loadingIncomingOverlayPartner(); }));
        clock.advance(AudioAnalysisDiskCache::saveDelay + 0.05);
    }
    // Starts the preview with the button and lets the seeks complete.
    void startPreview(SegueEditorWindow& window)
    {
        window.togglePreview();
        clock.runDue();
    }
    static void flushDeletes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        processEvents();
    }

    struct Save {
        SegueSettings settings;
        std::optional<double> offset;
    };

    AudioAnalysisRequests requests{home.file(QStringLiteral("data/AudioAnalysisCache-v3.json"))};
    PlayoutItem itemA;
    PlayoutItem itemB;
    PlayoutItem itemX;
    std::vector<Save> saves;
    std::vector<QPointer<SegueEditorWindow>> windows;
};

} // namespace kestovane::test
