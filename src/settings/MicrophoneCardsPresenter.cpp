/*
 * Derives the microphone cards' texts, tints and enabled states from the stored settings and from
 * a snapshot of the microphone service. Nothing is cached: a rule that depends on a setting reads
 * AudioSettings on each call, so a page has to ask again after a change. The presenter holds that
 * store by reference, and the store must outlive it. Service values come in as arguments, and the
 * reset and mute actions write back to the store alone. SliderGrid converts between slider
 * positions and stored values in both directions.
 */
#include "settings/MicrophoneCardsPresenter.h"

#include "audio/AudioSettings.h"

#include <algorithm>
#include <cmath>

namespace kestovane {

// Rounds up so that a partial last step gets its own position: the fade grid gives 0.39 / 0.05 =
// 7.8, hence 8. The 1e-9 absorbs floating-point noise, which could otherwise lift a whole quotient
// just above itself and add a position.
int SliderGrid::lastPosition() const
{
    return int(std::ceil((maximum - minimum) / step - 1e-9));
}

double SliderGrid::valueAt(int position) const
{
    // On the fade grid position 7 gives 0.36, while position 8 would give 0.41 and is held at the
    // maximum, 0.4.
    const double value = std::min(maximum, minimum + std::clamp(position, 0, lastPosition()) * step);
    // Whole micro-units, so that 0.01 + 0.05 stores 0.06 and not 0.060000000000000005.
    return std::round(value * 1e6) / 1e6;
}

int SliderGrid::positionOf(double value) const
{
    // NaN and the infinities have no usable rounded integer, so they land on the first position.
    if (!std::isfinite(value)) {
        return 0;
    }
    return std::clamp(int(std::lround((value - minimum) / step)), 0, lastPosition());
}

MicrophoneServiceState MicrophoneServiceState::of(const MicrophoneService& service)
{
    // The values fill the struct in its declaration order. The status text and the device name are
    // both strings, so swapping them would still compile.
    return {service.permissionState(), service.statusText(), service.activeInputDeviceName(), service.isTalkoverActive(),
        service.isRunning()};
}

bool MicrophoneCardsPresenter::offersTryAgain(bool inputEnabled, const MicrophoneServiceState& state)
{
    return inputEnabled && (!state.isRunning || state.permission != MicrophoneService::PermissionState::authorized);
}

MicrophoneCardsPresenter::MicrophoneCardsPresenter(AudioSettings& settings)
    : m_settings(settings)
{
}

QString MicrophoneCardsPresenter::inputStatusText(bool inputEnabled, const MicrophoneServiceState& state)
{
    if (!inputEnabled) {
        return QStringLiteral("Audio input is disabled.");
    }
    // Only an authorized microphone leaves the switch; the other states return their own advice,
    // and the device name stays out of it.
    switch (state.permission) {
    case MicrophoneService::PermissionState::unknown:
        return QStringLiteral("Click Try Again to request microphone permission.");
    case MicrophoneService::PermissionState::denied:
        return QStringLiteral("Microphone access is blocked or the system has not refreshed Kestovane's permission yet. "
                              "Check Privacy settings, then click Try Again.");
    case MicrophoneService::PermissionState::authorized:
        break;
    }
    return state.statusText + QStringLiteral(". Using ") + state.activeInputDeviceName + QLatin1Char('.');
}

QString MicrophoneCardsPresenter::inputStatusText(const MicrophoneServiceState& state) const
{
    return inputStatusText(m_settings.inputEnabled(), state);
}

bool MicrophoneCardsPresenter::inputRowsEnabled() const
{
    return m_settings.inputEnabled();
}

bool MicrophoneCardsPresenter::foldbackDevicePickerEnabled() const
{
    return m_settings.inputMonitorEnabled();
}

bool MicrophoneCardsPresenter::duckingSlidersEnabled() const
{
    return m_settings.inputEnabled() && m_settings.micDuckingEnabled();
}

QString MicrophoneCardsPresenter::talkoverWord(bool talkoverActive)
{
    return talkoverActive ? QStringLiteral("Live") : QStringLiteral("Standby");
}

NamedColor MicrophoneCardsPresenter::talkoverColor(bool talkoverActive)
{
    return talkoverActive ? NamedColor::orange : NamedColor::secondaryLabel;
}

void MicrophoneCardsPresenter::resetInputSettings()
{
    m_settings.resetMicrophoneDefaults();
}

bool MicrophoneCardsPresenter::muteAllEnabled() const
{
    // Double show is not asked here, because muteAllMicrophones mutes the second microphone in
    // either mode.
    return m_settings.inputEnabled() || m_settings.secondInputEnabled();
}

bool MicrophoneCardsPresenter::unmuteAllEnabled() const
{
    // The second microphone counts only in double show, matching what unmuteAllMicrophones
    // changes. With only the second input on and double show off, muting is offered but unmuting
    // is not.
    return m_settings.inputEnabled() || (m_settings.doubleShowEnabled() && m_settings.secondInputEnabled());
}

bool MicrophoneCardsPresenter::showsChannelStrips() const
{
    return m_settings.doubleShowEnabled();
}

bool MicrophoneCardsPresenter::mic1ControlsEnabled() const
{
    return m_settings.inputEnabled();
}

bool MicrophoneCardsPresenter::mic2MixControlsEnabled() const
{
    return m_settings.secondInputEnabled();
}

void MicrophoneCardsPresenter::muteAllMicrophones()
{
    m_settings.setInputMuted(true);
    m_settings.setSecondInputMuted(true);
}

void MicrophoneCardsPresenter::unmuteAllMicrophones()
{
    m_settings.setInputMuted(false);
    // Outside double show the second microphone keeps its mute, so Mute All followed by Unmute All
    // brings back only the first.
    if (m_settings.doubleShowEnabled()) {
        m_settings.setSecondInputMuted(false);
    }
}

QString MicrophoneCardsPresenter::onOffTitle(bool on)
{
    return on ? QStringLiteral("On") : QStringLiteral("Off");
}

QString MicrophoneCardsPresenter::mutedTitle(bool muted)
{
    return muted ? QStringLiteral("Muted") : QStringLiteral("Live");
}

NamedColor MicrophoneCardsPresenter::gainTint(double gainDB)
{
    return gainDB > 0 ? NamedColor::orange : NamedColor::accent;
}

QString MicrophoneCardsPresenter::levelValueText(double value, const QString& unit)
{
    // The unit is appended as it is, so the caller supplies any space: 12 with " dB" gives "12.0
    // dB".
    return QString::asprintf("%.1f", value) + unit;
}

QString MicrophoneCardsPresenter::fadeValueText(double seconds)
{
    return QString::asprintf("%.2fs", seconds);
}

QList<BufferSizeOption> MicrophoneCardsPresenter::bufferSizeOptions()
{
    QList<BufferSizeOption> options;
    for (const AudioInputBufferSize size : kAllAudioInputBufferSizes) {
        options.append({QString::number(rawValue(size)) + QStringLiteral(" samples"), size});
    }
    return options;
}

} // namespace kestovane
