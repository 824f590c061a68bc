#include "studio/views/SafetyBannerTexts.h"

#include "platform/views/NamedColor.h"

#include <cmath>

namespace kestovane::SafetyBannerTexts {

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

QString broadcastChipValue(bool isStreaming, bool isConnecting, const QString& statusSummary)
{
    if (isStreaming) {
        return QStringLiteral("Live");
    }
    if (isConnecting) {
        return QStringLiteral("Connecting");
    }
    return statusSummary.isEmpty() ? QStringLiteral("Off") : statusSummary;
}

QString chipToolTip(const QString& status, const QString& lostAudio)
{
    if (lostAudio.isEmpty()) {
        return status;
    }
    return status.isEmpty() ? lostAudio : status + QLatin1Char('\n') + lostAudio;
}

QString recordingChipValue(bool isRecording, const QString& problem)
{
    if (!problem.isEmpty()) {
        return problem;
    }
    return isRecording ? QStringLiteral("On") : QStringLiteral("Off");
}

QString deadAirText(double seconds)
{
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
