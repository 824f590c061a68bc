/*
 * Turns service states and check levels into the banner's words, symbols and colours. The
 * functions keep no state and work from their arguments alone, so the caller asks again after each
 * change. Where several conditions hold at once, the order of the tests decides which one is
 * shown. The two notices share noticeSentence, which adds the punctuation and the settings page.
 */
#include "studio/views/SafetyBannerTexts.h"

#include "platform/views/NamedColor.h"
#include "recording/RecordingService.h"

#include <cmath>

namespace kestovane::SafetyBannerTexts {

// A missing device outranks a stale feed when both are set. The level is not clamped: 0.456 gives
// "46%" and 1.2 gives "120%".
QString programChipValue(float level, bool feedStale, bool noDevice)
{
    if (noDevice) {
        return QStringLiteral("No device");
    }
    if (feedStale) {
        return QStringLiteral("No feed");
    }
    return QString::number(std::llround(double(level) * 100.0)) + QLatin1Char('%');
}

// The first true state wins, so a stream that is up reads "Live" even if reconnecting is still
// set. The summary counts only when all three are false.
QString broadcastChipValue(bool isStreaming, bool isConnecting, bool reconnecting, const QString& statusSummary)
{
    if (isStreaming) {
        return QStringLiteral("Live");
    }
    if (isConnecting) {
        return QStringLiteral("Connecting");
    }
    if (reconnecting) {
        return QStringLiteral("Reconnecting");
    }
    return statusSummary.isEmpty() ? QStringLiteral("Off") : QStringLiteral("Not live");
}

QString chipToolTip(const QString& status, const QString& lostAudio)
{
    if (lostAudio.isEmpty()) {
        return status;
    }
    return status.isEmpty() ? lostAudio : status + QLatin1Char('\n') + lostAudio;
}

// A problem outranks the recording state, so a running recording with a problem does not read
// "On".
QString recordingChipValue(bool isRecording, const QString& problem)
{
    if (!problem.isEmpty()) {
        return QStringLiteral("Problem");
    }
    return isRecording ? QStringLiteral("On") : QStringLiteral("Off");
}

namespace {

// For example, subject "Streaming", status "Refused" and page "Broadcasting" give "Streaming:
// Refused. Go to Settings > Broadcasting." A status that already ends in a full stop gets no
// second one.
QString noticeSentence(const QString& subject, const QString& status, const QString& page)
{
    if (status.isEmpty()) {
        return {};
    }
    const QString stop = status.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".");
    return subject + QStringLiteral(": ") + status + stop + QStringLiteral(" Go to Settings > ") + page + QLatin1Char('.');
}

} // namespace

QString broadcastNotice(const QString& statusSummary)
{
    return noticeSentence(QStringLiteral("Streaming"), statusSummary, QStringLiteral("Broadcasting"));
}

// The recorder's own texts may already name it ("Recording: no audio from the program mix"). A mix
// that sends nothing is mended where the program's audio is set; every other problem (the folder,
// the disk) where the recording folder is chosen.
QString recordingNotice(const QString& problem)
{
    const QString subject = QStringLiteral("Recording");
    const QString prefix = subject + QStringLiteral(": ");
    // Removes the recorder's own prefix, as noticeSentence adds the subject again and the notice
    // would read "Recording: Recording: ...".
    const QString status = problem.startsWith(prefix) ? problem.mid(prefix.size()) : problem;
    // Compares the whole problem, not the shortened status, since the constant is matched as the
    // recorder reports it.
    const QString page = problem == RecordingService::kNoAudioStatus ? QStringLiteral("Audio") : QStringLiteral("Libraries");
    return noticeSentence(subject, status, page);
}

QString deadAirText(double seconds)
{
    // 2.5 gives 3; an infinite or NaN time shows as 0, because llround has no defined result for
    // it.
    const long long whole = std::isfinite(seconds) ? std::llround(seconds) : 0;
    return QStringLiteral("Dead air: %1s").arg(whole);
}

QString levelTitle(OnAirSafetyLevel level)
{
    switch (level) {
    case OnAirSafetyLevel::ok:
        return QStringLiteral("OK");
    case OnAirSafetyLevel::warning:
        return QStringLiteral("Warning");
    case OnAirSafetyLevel::actionNeeded:
        break;
    }
    // Reached for actionNeeded and for a value outside the enum, so an unknown level reads as the
    // most serious one. The symbol and the colour fall back the same way.
    return QStringLiteral("Action Needed");
}

QString levelSymbol(OnAirSafetyLevel level)
{
    switch (level) {
    case OnAirSafetyLevel::ok:
        return QStringLiteral("checkmark.circle.fill");
    case OnAirSafetyLevel::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    case OnAirSafetyLevel::actionNeeded:
        break;
    }
    return QStringLiteral("xmark.octagon.fill");
}

QColor levelColor(OnAirSafetyLevel level)
{
    switch (level) {
    case OnAirSafetyLevel::ok:
        return namedColor(NamedColor::green);
    case OnAirSafetyLevel::warning:
        return namedColor(NamedColor::orange);
    case OnAirSafetyLevel::actionNeeded:
        break;
    }
    return namedColor(NamedColor::red);
}

} // namespace kestovane::SafetyBannerTexts
