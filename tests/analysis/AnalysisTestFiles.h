#pragma once

#include "AudioFixtures.h"
#include "TestHome.h"

#include <QFile>
#include <QUrl>

#include <vector>

namespace kestovane::test {

// Audio files for the analysis tests, written by ffmpeg from one expression (t in seconds).
// Long files are mono at 8 kHz: the analysis only looks at levels, and they are quick to write.
inline QUrl writeAnalysisFile(const TestHome& home, const QString& name, double seconds, const QString& expression,
    AudioFileFormat format = AudioFileFormat::wav16, int sampleRate = 8000)
{
    const QString path = home.file(name);
    writeAudioFile(path, format, TestSignal{{expression}, seconds, sampleRate});
    return QUrl::fromLocalFile(path);
}

// A 440 Hz tone at `amplitude` between `from` and `to` seconds, silence elsewhere.
inline QString toneBetween(double from, double to, double amplitude = 0.5)
{
    return QStringLiteral("if(between(t,%1,%2),%3*sin(2*PI*440*t),0)").arg(from).arg(to).arg(amplitude);
}

// Cuts a file down to the given share of its bytes, as a copy that stopped part-way would be.
inline bool truncateFile(const QUrl& file, double share)
{
    QFile handle(file.toLocalFile());
    return handle.resize(qint64(double(handle.size()) * share));
}

// Magnitude samples at `perSecond` for `seconds`, each the level `level(t)` at its time.
template <typename LevelAt>
std::vector<float> magnitudesOf(double seconds, double perSecond, LevelAt level)
{
    std::vector<float> samples(std::size_t(seconds * perSecond));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = float(level(double(i) / perSecond));
    }
    return samples;
}

} // namespace kestovane::test
