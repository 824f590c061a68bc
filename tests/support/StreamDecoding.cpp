/*
 * Checks encoded audio by handing it to the ffmpeg programs and reading back what they print.
 * Decoding writes the bytes to a file, asks ffprobe for the rate and channels, then has ffmpeg
 * print raw samples; both runs share one error text, which decides the result. The tone estimate
 * works on those samples, while the true-peak reading runs ffmpeg by itself on a file and parses
 * its log.
 */
#include "StreamDecoding.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstring>

namespace kestovane::test {

namespace {

QByteArray run(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start, runs past a minute, crashes or exits with a non-zero code takes
    // the same path: error text and an empty result.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

double truePeakDBTP(const QString& path)
{
    QProcess ffmpeg;
    // ffmpeg writes the filter's summary to standard error, so the channels are merged for
    // readAll() to see it.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
        {"-hide_banner", "-nostdin", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"});
    if (!ffmpeg.waitForFinished(120000)) {
        return 100.0;
    }
    const QString output = QString::fromUtf8(ffmpeg.readAll());
    const QRegularExpressionMatch match
        = QRegularExpression(QStringLiteral("True peak:\\s*Peak:\\s*(-?[0-9.]+|-inf) dBFS")).match(output);
    return match.hasMatch() ? match.captured(1).toDouble() : 100.0;
}

double DecodedStream::toneFrequency(double fromSeconds, double toSeconds) const
{
    const qint64 first = qint64(fromSeconds * sampleRate);
    const qint64 last = std::min<qint64>(qint64(toSeconds * sampleRate), qint64(samples.size() / channels) - 1);
    int crossings = 0;
    for (qint64 frame = first + 1; frame <= last; ++frame) {
        // Only rising crossings count, one per cycle: 440 of them within 48000 frames at 48000 Hz
        // give 440 Hz.
        if (samples[(frame - 1) * channels] < 0.0f && samples[frame * channels] >= 0.0f) {
            ++crossings;
        }
    }
    return last > first ? crossings / (double(last - first) / sampleRate) : 0.0;
}

DecodedStream decodeStream(const QByteArray& bytes, const QString& format, const QString& folder)
{
    DecodedStream decoded;
    const QString input = QDir(folder).filePath(QStringLiteral("stream.") + format);
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        decoded.error = QStringLiteral("could not write ") + input;
        return decoded;
    }
    // Closing flushes the buffered bytes, so ffprobe and ffmpeg read the whole stream.
    file.close();
    const QByteArray probe = run(QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), format, QStringLiteral("-show_entries"),
            QStringLiteral("stream=sample_rate,channels"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), input},
        &decoded.error);
    // With csv=p=0 ffprobe prints only the values, such as "48000,2".
    const QList<QByteArray> fields = probe.trimmed().split(',');
    if (fields.size() < 2) {
        decoded.error += QStringLiteral(" (no stream found)");
        return decoded;
    }
    decoded.sampleRate = fields[0].toInt();
    decoded.channels = fields[1].toInt();
    const QByteArray pcm = run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), format, QStringLiteral("-i"), input,
            QStringLiteral("-f"), QStringLiteral("f32le"), QStringLiteral("-")},
        &decoded.error);
    decoded.samples.resize(std::size_t(pcm.size()) / sizeof(float));
    std::memcpy(decoded.samples.data(), pcm.constData(), decoded.samples.size() * sizeof(float));
    // A failed run left its text in the error, so samples from a partly failed decode never count
    // as ok.
    decoded.ok = decoded.error.isEmpty() && !decoded.samples.empty();
    return decoded;
}

} // namespace kestovane::test
