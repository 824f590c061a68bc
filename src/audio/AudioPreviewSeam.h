#pragma once

#include <QUrl>

#include <functional>
#include <optional>

namespace kestovane {

class AudioPreviewer;

// Where auditions go: the cue player, or a recording fake in tests.
struct AudioPreviewSeam {
    std::function<void(const QUrl& url, double start, std::optional<double> end)> play;
    std::function<void()> stop;
    // What is sounding now, for the track editor's playhead; absent answers count as silence.
    std::function<bool()> isPlaying;
    std::function<QUrl()> currentlyPlayingURL;
    std::function<double()> currentPlaybackTime;
    // The cue player itself, for what the functions above do not pass on (the saved-segue
    // timeline); null in tests that record auditions.
    AudioPreviewer* previewer = nullptr;
    static AudioPreviewSeam of(AudioPreviewer* previewer);
};

} // namespace kestovane
