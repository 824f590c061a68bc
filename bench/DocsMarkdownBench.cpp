// The Help page's Markdown conversion of a generated 1 MB guide (headings, lists, quotes, code,
// links, emphasis), against Qt's own Markdown reader (QTextDocument::setMarkdown) of the same
// text, in the same run.
//
// Goal: ratio_markdown_vs_qt_reader (median against median) at most 0.3.

#include "BenchSupport.h"
#include "settings/DocsMarkdown.h"

#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <vector>

using namespace kestovane;

namespace {

// Compared with QString::size(), so the limit counts UTF-16 units. The generated text is plain
// ASCII, one byte per unit in UTF-8, which makes the two counts equal.
constexpr qsizetype kGuideBytes = 1024 * 1024;

QString generatedGuide()
{
    QString guide;
    // The size is tested only between sections, so the guide ends on a complete section and runs
    // slightly past the limit. One arg(section) call fills each %1 in the template: the heading,
    // the link and the log name.
    for (int section = 1; guide.size() < kGuideBytes; ++section) {
        guide += QStringLiteral(
            "## Section %1: the **playout** log\n\n"
            "Drag songs from the *library* into the log. Each item plays on the next deck and the segue\n"
            "starts at its `segue point`; see [the segue guide](https://kestovane.app/docs/segues_%1) and\n"
            "__ducking__ under the _microphone_.\n\n"
            "- Add a song with **Return**\n"
            "- Remove it with `Delete`\n"
            "* Move it by dragging\n\n"
            "1. Open Settings\n"
            "2. Choose *Audio*\n"
            "3. Pick the main output\n\n"
            "> Tip: the cue output never reaches the air.\n\n"
            "```\n"
            "kestovane --log show_%1.json\n"
            "  <deck a> & <deck b>\n"
            "```\n\n"
            "---\n\n")
                     .arg(section);
    }
    return guide;
}

void BM_DocsMarkdownVersusQtReader(benchmark::State& state)
{
    // QTextDocument relies on Qt's font handling, which needs an application object to exist
    // first.
    bench::ensureOffscreenApplication();
    const QString guide = generatedGuide();
    std::vector<double> ours;
    std::vector<double> reference;
    qsizetype htmlSize = 0;
    for (auto _ : state) {
        // Both readers run in each iteration, one after the other, so a slow spell of the machine
        // tends to touch both series and disturb their ratio less.
        ours.push_back(bench::secondsOf([&] {
            const QString html = DocsMarkdown::markdownToHTML(guide);
            htmlSize = html.size();
            benchmark::DoNotOptimize(html);
        }));
        reference.push_back(bench::secondsOf([&] {
            QTextDocument document;
            document.setMarkdown(guide);
            benchmark::DoNotOptimize(document.blockCount());
        }));
        // With manual timing only this value counts as the iteration's time; the Qt reader's run
        // stays out of it.
        state.SetIterationTime(ours.back());
    }
    // An empty result would give a flattering ratio, so the run is reported as an error before any
    // counter is set.
    if (htmlSize == 0) {
        state.SkipWithError("the conversion gave nothing");
        return;
    }
    state.counters["guide_bytes"] = double(guide.toUtf8().size());
    state.counters["markdown_ms_median"] = 1000.0 * bench::median(ours);
    state.counters["qt_reader_ms_median"] = 1000.0 * bench::median(reference);
    // Below 1 means the Help page's conversion is faster: 30 ms against 100 ms gives 0.3.
    state.counters["ratio_markdown_vs_qt_reader"] = bench::median(ours) / bench::median(reference);
}

BENCHMARK(BM_DocsMarkdownVersusQtReader)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

} // namespace
