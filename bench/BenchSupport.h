#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

// Shared by the benchmarks that measure against a reference in the same run.
namespace kestovane::bench {

// A program-like stereo signal for `seconds` at 44.1 kHz, as an ffmpeg lavfi source: two moving
// tones and a little noise per side, so every band has content. `baseHz` shifts both tones.
QString programSignal(int seconds, int baseHz = 220);

// Writes `lavfiSource` with the ffmpeg program and the given codec arguments; says so on stderr
// and returns false when ffmpeg fails.
bool writeWithFfmpeg(const QString& lavfiSource, const QStringList& codecArguments, const QString& path);

// The reference: every audio frame of the file decoded by a plain libavcodec loop, nothing else.
std::int64_t decodeWithLibavcodec(const QString& path);

double secondsOf(const std::function<void()>& work);

// The process's peak resident memory is set back to what it holds now (Linux: clear_refs), so
// that residentPeakBytes() afterwards tells the peak of the work in between.
void resetResidentPeak();
std::int64_t residentBytes();
std::int64_t residentPeakBytes();

// The middle value; the list must not be empty.
double median(std::vector<double> values);

} // namespace kestovane::bench
