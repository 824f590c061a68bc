// Hostile answers of the product's web service, each at its body cap: what reading one adds to the
// process and how long it takes until it shows.
//
// The changelog: 1 MB holding one version of 250,000 one-letter lines, read into the About page's
// list (50 lines a version) and shown by its changelog card. The playlist lookup: an 8 MB answer
// of 36,000 rows, read into a playlist of 1,000 rows.
//
// Goals (each on a quiet machine): added_peak_mb under 50 and shown_ms_median under 200.

#include "BenchSupport.h"
#include "audio/AudioSettings.h"
#include "library/charts/PublicPlaylistParsing.h"
#include "platform/foundation/UserDefaults.h"
#include "settings/ChangelogAPIResponse.h"
#include "settings/ProductWebRequests.h"
#include "settings/SettingsWindowModel.h"
#include "settings/views/ChangelogCard.h"

#include <QDateTime>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace kestovane;

namespace {

constexpr double kBytesPerHostileAnswerMegabyte = 1024.0 * 1024.0;

QByteArray changelogAnswer()
{
    QByteArray lines = "\"a\"";
    while (lines.size() < 1000000 - 4) {
        lines += ",\"a\"";
    }
    return "{\"entries\":[{\"version\":\"1\",\"bullets\":[" + lines + "]}]}";
}

QByteArray playlistAnswer()
{
    QByteArray tracks;
    for (int row = 1; tracks.size() < 8 * 1000 * 1000 - 300; ++row) {
        tracks += (row > 1 ? "," : "") + QByteArray("{\"id\":\"s") + QByteArray::number(row)
            + "\",\"title\":\"A song title of an ordinary length\",\"artist\":\"An Artist\",\"albumName\":\"An Album\","
              "\"durationMS\":180000,\"previewURL\":\"https://p.example/preview/"
            + QByteArray::number(row) + "\"}";
    }
    return "{\"playlist\":{\"title\":\"Huge\"},\"tracks\":[" + tracks + "]}";
}

// Runs `work` once per iteration: its time, and the peak memory it added over what the process
// held before.
template <typename Work>
void measureHostileAnswer(benchmark::State& state, Work work)
{
    std::vector<double> seconds;
    double addedPeak = 0;
    for (auto _ : state) {
        bench::resetResidentPeak();
        const std::int64_t before = bench::residentBytes();
        const double took = bench::secondsOf(work);
        addedPeak = std::max(addedPeak, double(bench::residentPeakBytes() - before));
        seconds.push_back(took);
        state.SetIterationTime(took);
    }
    state.counters["shown_ms_median"] = 1000.0 * bench::median(seconds);
    state.counters["added_peak_mb"] = addedPeak / kBytesPerHostileAnswerMegabyte;
}

void BM_HostileChangelogAnswerShown(benchmark::State& state)
{
    bench::ensureOffscreenApplication();
    const QByteArray body = changelogAnswer();
    UserDefaults& defaults = UserDefaults::standard();
    AudioSettings audioSettings(defaults);
    SettingsWindowModel window(defaults, &audioSettings, {});
    measureHostileAnswer(state, [&] {
        ProductWebRequests requests(window, {});
        const std::optional<ChangelogAPIResponse> answer = ChangelogAPIResponse::decode(body);
        QList<ChangelogEntry> entries;
        for (const ChangelogAPIResponse::Entry& entry : answer->entries) {
            entries.append(*ProductWebRequests::makeChangelogEntry(entry));
        }
        requests.applyPublishedChangelog(entries);
        ChangelogCard card(requests);
        if (card.shownChanges().isEmpty()) {
            state.SkipWithError("the card shows nothing");
        }
    });
    state.counters["answer_bytes"] = double(body.size());
}
BENCHMARK(BM_HostileChangelogAnswerShown)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_HostilePlaylistAnswerRead(benchmark::State& state)
{
    const QByteArray body = playlistAnswer();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    measureHostileAnswer(state, [&] {
        const std::optional<SpotifyPlaylistFetchResult> result
            = parseWebServicePlaylist(body, QStringLiteral("37i9dQZEVXbMDoHDwVN2tF"), QUrl(), now);
        if (!result || result->tracks.size() != kMostPlaylistRows) {
            state.SkipWithError("the answer did not give its first 1,000 rows");
        }
    });
    state.counters["answer_bytes"] = double(body.size());
}
BENCHMARK(BM_HostilePlaylistAnswerRead)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace
