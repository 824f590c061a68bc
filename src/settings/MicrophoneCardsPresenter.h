#pragma once

#include "audio/AudioInputBufferSize.h"
#include "microphone/MicrophoneService.h"
#include "platform/views/NamedColor.h"

#include <QList>
#include <QString>

namespace kestovane {

class AudioSettings;

// What the microphone service shows the Audio page, read in one piece so that the cards' rules
// can be decided (and tested) without a running service.
struct MicrophoneServiceState {
    MicrophoneService::PermissionState permission = MicrophoneService::PermissionState::authorized;
    QString statusText;
    QString activeInputDeviceName;
    bool isTalkoverActive = false;
    bool isRunning = false;

    static MicrophoneServiceState of(const MicrophoneService& service);
};

// A slider's positions over a range in even steps; when the step does not divide the range, the
// last position stores the maximum, so the slider reaches the whole range.
struct SliderGrid {
    double minimum = 0;
    double maximum = 1;
    double step = 1;

    int lastPosition() const;
    double valueAt(int position) const;
    // The nearest position; a value off the grid keeps its own text until the slider moves.
    int positionOf(double value) const;
};

// One entry of a buffer-size picker.
struct BufferSizeOption {
    QString title;
    AudioInputBufferSize size;
};

// What the Audio page's three microphone cards decide: which rows and controls are enabled, the
// checkbox titles, the status line, the talkover word and the tints, the slider grids, and the
// two buttons that mute or unmute both microphones. A disabled row disables everything in it,
// so each control's own rule here only adds to its row's.
//
// Main thread only.
class MicrophoneCardsPresenter {
public:
    // The level sliders span the store's own range, so that no travel stores a clamped value.
    static constexpr double kGainMinimumDB = -18;
    static constexpr double kGainMaximumDB = 18;
    static constexpr double kLevelStepDB = 0.5;
    static constexpr double kStrengthMaximumDB = 24;
    static constexpr double kFadeMinimum = 0.01;
    static constexpr double kFadeMaximum = 0.4;
    static constexpr double kFadeStep = 0.05;
    static constexpr SliderGrid kGainGrid{kGainMinimumDB, kGainMaximumDB, kLevelStepDB};
    static constexpr SliderGrid kStrengthGrid{0, kStrengthMaximumDB, kLevelStepDB};
    static constexpr SliderGrid kFadeGrid{kFadeMinimum, kFadeMaximum, kFadeStep};

    explicit MicrophoneCardsPresenter(AudioSettings& settings);

    AudioSettings& settings() const { return m_settings; }

    // --- Microphone card ---
    // "Audio input is disabled.", a permission text, or "<status>. Using <device>."
    static QString inputStatusText(bool inputEnabled, const MicrophoneServiceState& state);
    QString inputStatusText(const MicrophoneServiceState& state) const;
    // "Try Again" is offered only while the switched-on microphone has failed: its capture is not
    // running, or the permission is not granted. Beside a working microphone it would only confuse.
    static bool offersTryAgain(bool inputEnabled, const MicrophoneServiceState& state);
    // The device and buffer row, the recovery row (with "Try Again" and "Muted"), the makeup and
    // meter blocks.
    bool inputRowsEnabled() const;

    // --- Processing card ---
    bool foldbackRowEnabled() const { return inputRowsEnabled(); }
    bool foldbackDevicePickerEnabled() const;
    bool duckingRowEnabled() const { return inputRowsEnabled(); }
    // Strength and Fade Time.
    bool duckingSlidersEnabled() const;
    static QString talkoverWord(bool talkoverActive);
    static NamedColor talkoverColor(bool talkoverActive);
    void resetInputSettings();

    // --- Channels card ---
    bool muteAllEnabled() const;
    bool unmuteAllEnabled() const;
    bool showsChannelStrips() const;
    bool mic1ControlsEnabled() const;
    bool mic2MixControlsEnabled() const;
    void muteAllMicrophones();
    void unmuteAllMicrophones();

    // --- Shared texts and grids ---
    static QString onOffTitle(bool on);
    static QString mutedTitle(bool muted);
    // Orange above 0 dB, the accent at 0 dB and below.
    static NamedColor gainTint(double gainDB);
    // "12.0 dB", "0.08s".
    static QString levelValueText(double value, const QString& unit);
    static QString fadeValueText(double seconds);
    static QList<BufferSizeOption> bufferSizeOptions();

private:
    AudioSettings& m_settings;
};

} // namespace kestovane
