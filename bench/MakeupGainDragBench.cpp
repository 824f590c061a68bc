// 1,000 steps of the Audio page's Makeup Gain slider through the whole page (the slider row, the
// settings setter, the coalesced microphone notification, the three microphone cards showing the
// change, events processed), against a bare slider wired straight to setInputGainDB and driven
// the same way, in the same run, in main-thread CPU time. Goal: ratio_gain_drag_vs_bare_slider at most 2, and no device
// picker rebuilt during the drag (picker_rebuilds_during_drag 0).

#include "BenchSupport.h"

#include "audio/AudioEngine.h"
#include "audio/AudioSettings.h"
#include "microphone/MicrophoneService.h"
#include "platform/foundation/ManualClock.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/MicrophoneCardsPresenter.h"
#include "settings/views/AudioDevicePicker.h"
#include "settings/views/AudioPage.h"
#include "settings/views/LevelSliderRow.h"
#include "settings/views/MicrophoneInputCard.h"

#include <QCoreApplication>
#include <QDir>
#include <QSlider>
#include <QTemporaryDir>

#include <ctime>

#include <benchmark/benchmark.h>

using namespace kestovane;

namespace {

constexpr int kSteps = 1000;
constexpr int kMakeupGainRounds = 9;

// Sweeps the slider up and down its whole range, one position a step, as a hand drags it.
void drag(QSlider& slider, ManualClock& clock)
{
    const int span = slider.maximum() - slider.minimum();
    for (int step = 0; step < kSteps; ++step) {
        const int offset = step % (2 * span);
        slider.setValue(slider.minimum() + (offset <= span ? offset : 2 * span - offset));
        clock.advance(0.001);
        QCoreApplication::processEvents();
    }
}

// The main thread's own CPU time: painting and settings all run there, and other processes
// busy on the machine do not count.
double cpuSecondsOf(const std::function<void()>& work)
{
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) / 1e9;
}

int pickerRebuilds(const QWidget& page)
{
    int rebuilds = 0;
    for (const AudioDevicePicker* picker : page.findChildren<AudioDevicePicker*>()) {
        rebuilds += picker->rebuildCount();
    }
    return rebuilds;
}

void BM_MakeupGainDragVsBareSlider(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    QTemporaryDir folder;
    ManualClock clock;
    Clock::setShared(&clock);
    {
        UserDefaults defaults(QDir(folder.path()).filePath("preferences.json"));
        AudioSettings settings(defaults, &clock);
        settings.setInputEnabled(true);
        AudioDevices::Options noServer;
        noServer.serverAddress = QStringLiteral("unix:") + QDir(folder.path()).filePath("no-server");
        noServer.reconnectSeconds = 3600;
        AudioEngine engine(noServer);
        MicrophoneService::Options serviceOptions;
        serviceOptions.serverAddress = noServer.serverAddress;
        serviceOptions.watchDevices = false;
        serviceOptions.monitorOnDevice = false;
        MicrophoneService service(serviceOptions);
        AudioPage page(settings, engine, nullptr, nullptr, &service, [] {});
        page.resize(820, 1100);
        page.show();
        QCoreApplication::processEvents();
        QSlider& pageSlider = page.microphoneInputCard()->makeupGain().slider();

        // The reference writes settings of its own, which no page shows.
        UserDefaults bareDefaults(QDir(folder.path()).filePath("bare-preferences.json"));
        AudioSettings bareSettings(bareDefaults, &clock);
        const SliderGrid grid = MicrophoneCardsPresenter::kGainGrid;
        QSlider bare(Qt::Horizontal);
        bare.setRange(0, grid.lastPosition());
        QObject::connect(&bare, &QSlider::valueChanged, &bare, [&bareSettings, grid](int position) {
            bareSettings.setInputGainDB(grid.valueAt(position));
        });
        // Shown as the page's slider is, so both repaint what moved.
        bare.resize(540, 22);
        bare.show();

        for (auto _ : state) {
            std::vector<double> pageDrags;
            std::vector<double> bareDrags;
            const int rebuildsBefore = pickerRebuilds(page);
            for (int round = 0; round < kMakeupGainRounds; ++round) {
                pageDrags.push_back(cpuSecondsOf([&] { drag(pageSlider, clock); }));
                bareDrags.push_back(cpuSecondsOf([&] { drag(bare, clock); }));
            }
            const double pageDrag = bench::median(pageDrags);
            const double bareDrag = bench::median(bareDrags);
            state.counters["page_drag_ms"] = pageDrag * 1e3;
            state.counters["bare_drag_ms"] = bareDrag * 1e3;
            state.counters["ratio_gain_drag_vs_bare_slider"] = pageDrag / bareDrag;
            state.counters["picker_rebuilds_during_drag"] = pickerRebuilds(page) - rebuildsBefore;
        }
    }
    Clock::setShared(nullptr);
}
BENCHMARK(BM_MakeupGainDragVsBareSlider)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
