#pragma once

#include <QString>

#include <optional>

namespace kestovane {

// Why a voice-track operation failed: the clip renderer's own errors (domain
// "Kestovane.VoiceTracks", codes -20 to -22), the recorder's (domain "Kestovane.VT"), a
// microphone error passed on ("Kestovane.AudioInput") or a file or audio error with its text.
struct VoiceTrackError {
    static constexpr int noAudioCode = -20;
    static constexpr int emptyRangeCode = -21;
    static constexpr int renderCutShortCode = -22;

    QString domain;
    int code = 0;
    QString message;

    static QString renderDomain() { return QStringLiteral("Kestovane.VoiceTracks"); }
    static VoiceTrackError noAudio();
    static VoiceTrackError emptyRange();
    static VoiceTrackError renderCutShort();
    static VoiceTrackError fileSystem(const QString& message);
    static VoiceTrackError audio(const QString& message);

    friend bool operator==(const VoiceTrackError&, const VoiceTrackError&) = default;
};

// A value, or the error that stopped the operation.
template <class T>
struct VoiceTrackResult {
    std::optional<T> value;
    std::optional<VoiceTrackError> error;

    bool ok() const { return value.has_value(); }
};

} // namespace kestovane
