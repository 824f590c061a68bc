/*
 * Makes decoder test files by describing a signal as text and having the ffmpeg program render it.
 * sineExpression() writes the text for one channel, writeAudioFile() joins the channels into one
 * source and adds the codec, and runFfmpeg() runs the program and reports a failure to the current
 * test. Such a failure does not stop the test, so callers must check the returned bool.
 */
#include "AudioFixtures.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace kestovane::test {

namespace {

constexpr int kFfmpegTimeoutMs = 60000;

QStringList codecArguments(AudioFileFormat format)
{
    switch (format) {
    // Both wav formats share one file extension, so the explicit codec is what tells them apart.
    case AudioFileFormat::wav16: return {"-c:a", "pcm_s16le"};
    case AudioFileFormat::wavFloat: return {"-c:a", "pcm_f32le"};
    case AudioFileFormat::mp3: return {"-c:a", "libmp3lame", "-b:a", "192k"};
    case AudioFileFormat::m4a: return {"-c:a", "aac", "-b:a", "192k"};
    case AudioFileFormat::flac: return {"-c:a", "flac"};
    case AudioFileFormat::oggVorbis: return {"-c:a", "libvorbis", "-q:a", "6"};
    case AudioFileFormat::opus: return {"-c:a", "libopus", "-b:a", "160k"};
    }
    return {};
}

} // namespace

QString sineExpression(double frequency, double amplitude, double startSeconds)
{
    // 17 significant digits carry a double through text unchanged.
    const QString sine = QStringLiteral("%1*sin(2*PI*%2*t)").arg(amplitude, 0, 'g', 17).arg(frequency, 0, 'g', 17);
    if (startSeconds <= 0.0) {
        return sine;
    }
    // The sine still counts its time from 0, so it can start in mid-cycle: 1 Hz from 0.25 s begins
    // at its peak, not at zero.
    return QStringLiteral("if(gte(t,%1),%2,0)").arg(startSeconds, 0, 'g', 17).arg(sine);
}

QString extensionFor(AudioFileFormat format)
{
    switch (format) {
    case AudioFileFormat::wav16:
    case AudioFileFormat::wavFloat: return QStringLiteral("wav");
    case AudioFileFormat::mp3: return QStringLiteral("mp3");
    case AudioFileFormat::m4a: return QStringLiteral("m4a");
    case AudioFileFormat::flac: return QStringLiteral("flac");
    case AudioFileFormat::oggVorbis: return QStringLiteral("ogg");
    case AudioFileFormat::opus: return QStringLiteral("opus");
    }
    return {};
}

bool runFfmpeg(const QStringList& arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "the ffmpeg program is not installed (scripts/install-deps installs it)";
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    // A false wait covers a program that did not start as well as one over the time limit. The
    // exit code means something only after a normal exit, so it is checked last.
    if (!process.waitForFinished(kFfmpegTimeoutMs) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // Ends a run that timed out and waits for it, so its output can be read in full for the
        // message.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "ffmpeg " << arguments.join(' ').toStdString() << " failed: "
                      << process.readAll().toStdString();
        return false;
    }
    return true;
}

bool writeAudioFile(const QString& path, AudioFileFormat format, const TestSignal& signal)
{
    // The quotes keep the commas inside if(gte(...)) from being read as the end of the filter. '|'
    // separates channels, so the number of expressions sets the channel count.
    const QString source = QStringLiteral("aevalsrc=exprs='%1':s=%2:d=%3")
                               .arg(signal.channels.join('|'))
                               .arg(signal.sampleRate)
                               .arg(signal.seconds, 0, 'g', 17);
    return runFfmpeg(QStringList{"-f", "lavfi", "-i", source} + codecArguments(format)
        + QStringList{"-map_metadata", "-1", path});
}

bool writeVideoOnlyFile(const QString& path)
{
    // The only input is a picture source, so there is nothing to make an audio stream from.
    return runFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=32x32:d=0.5", "-c:v", "mpeg4", path});
}

} // namespace kestovane::test
