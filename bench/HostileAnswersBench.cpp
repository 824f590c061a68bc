// Hostile answers of the product's web service, each at its body cap: what reading one adds to the
// process and how long it takes until it shows.
//
// The changelog, each shape at the 1 MB cap, read into the About page's list (50 lines a version)
// and shown by its changelog card, laid out and painted in a scroll area as the About page holds
// it: one version of 250,000 one-letter lines, one line of 1 MB of one letter, one line of 1 MB of
// ordinary words, a version name of 1 MB and a date of 1 MB. The playlist lookup at the 8 MB cap,
// read into a playlist and encoded as the chart store's cache file: 36,000 rows read into the
// first 1,000, and one row whose title (or artist) is the whole answer.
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

#include <QApplication>
#include <QDateTime>
#include <QScrollArea>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace kestovane;

namespace {

constexpr double kBytesPerHostileAnswerMegabyte = 1024.0 * 1024.0;

enum class ChangelogShape { manyLines, oneLongLine, oneLongLineOfWords, longVersion, longDate };

QByteArray oneMegabyteOf(const QByteArray& piece)
{
    QByteArray text;
    while (text.size() < 1000000 - 200) {
        text += piece;
    }
    return text;
}

QByteArray changelogAnswer(ChangelogShape shape)
{
    switch (shape) {
    case ChangelogShape::manyLines: {
        QByteArray lines = "\"a\"";
        while (lines.size() < 1000000 - 4) {
            lines += ",\"a\"";
        }
        return "{\"entries\":[{\"version\":\"1\",\"bullets\":[" + lines + "]}]}";
    }
    case ChangelogShape::oneLongLine:
        return "{\"entries\":[{\"version\":\"1\",\"bullets\":[\"" + oneMegabyteOf("a") + "\"]}]}";
    case ChangelogShape::oneLongLineOfWords:
        return "{\"entries\":[{\"version\":\"1\",\"bullets\":[\"" + oneMegabyteOf("ordinary words ") + "\"]}]}";
    case ChangelogShape::longVersion:
        return "{\"entries\":[{\"version\":\"" + oneMegabyteOf("v") + "\",\"bullets\":[\"a\"]}]}";
    case ChangelogShape::longDate:
        return "{\"entries\":[{\"version\":\"1\",\"release_date\":\"" + oneMegabyteOf("d") + "\",\"bullets\":[\"a\"]}]}";
    }
    return {};
}

enum class PlaylistShape { manyRows, oneLongTitle, oneLongArtist };

QByteArray playlistAnswer(PlaylistShape shape)
{
    if (shape != PlaylistShape::manyRows) {
        const QByteArray huge(8 * 1000 * 1000 - 300, 't');
        const QByteArray title = shape == PlaylistShape::oneLongTitle ? huge : QByteArray("A title");
        const QByteArray artist = shape == PlaylistShape::oneLongArtist ? huge : QByteArray("An Artist");
        return "{\"playlist\":{\"title\":\"Huge\"},\"tracks\":[{\"id\":\"s1\",\"title\":\"" + title + "\",\"artist\":\""
            + artist + "\"}]}";
    }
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
    const QByteArray body = changelogAnswer(ChangelogShape(state.range(0)));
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
        // As the About page holds it: in a scroll area of a settings window's size, laid out and
        // painted once.
        QScrollArea page;
        page.setWidgetResizable(true);
        auto* card = new ChangelogCard(requests);
        page.setWidget(card);
        page.resize(720, 560);
        page.show();
        QApplication::processEvents();
        page.grab();
        if (card->shownChanges().isEmpty()) {
            state.SkipWithError("the card shows nothing");
        }
    });
    state.counters["answer_bytes"] = double(body.size());
}
BENCHMARK(BM_HostileChangelogAnswerShown)
    ->ArgName("shape")
    ->Arg(int(ChangelogShape::manyLines))
    ->Arg(int(ChangelogShape::oneLongLine))
    ->Arg(int(ChangelogShape::oneLongLineOfWords))
    ->Arg(int(ChangelogShape::longVersion))
    ->Arg(int(ChangelogShape::longDate))
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_HostilePlaylistAnswerRead(benchmark::State& state)
{
    const PlaylistShape shape = PlaylistShape(state.range(0));
    const QByteArray body = playlistAnswer(shape);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    measureHostileAnswer(state, [&] {
        const std::optional<SpotifyPlaylistFetchResult> result
            = parseWebServicePlaylist(body, QStringLiteral("37i9dQZEVXbMDoHDwVN2tF"), QUrl(), now);
        const qsizetype rows = shape == PlaylistShape::manyRows ? kMostPlaylistRows : 1;
        if (!result || result->tracks.size() != rows) {
            state.SkipWithError("the answer did not give its rows");
            return;
        }
        // What the chart store keeps of it on disk.
        const std::optional<QByteArray> cache = MusicChartCache{now, result->tracks}.encoded();
        if (!cache) {
            state.SkipWithError("the rows could not be cached");
        }
    });
    state.counters["answer_bytes"] = double(body.size());
}
BENCHMARK(BM_HostilePlaylistAnswerRead)
    ->ArgName("shape")
    ->Arg(int(PlaylistShape::manyRows))
    ->Arg(int(PlaylistShape::oneLongTitle))
    ->Arg(int(PlaylistShape::oneLongArtist))
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace
