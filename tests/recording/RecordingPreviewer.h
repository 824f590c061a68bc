#pragma once

#include "audio/AudioPreviewSeam.h"

#include <optional>
#include <vector>

namespace kestovane::test {

// The cue player as a voice-track view sees it: what it was asked to play, and what it reports.
struct RecordingPreviewer {
    struct Play {
        QUrl url;
        double start = 0;
        std::optional<double> end;
    };
    std::vector<Play> plays;
    int stops = 0;
    bool playing = false;
    QUrl url;
    double time = 0;

    AudioPreviewSeam seam()
    {
        AudioPreviewSeam seam;
        seam.play = [this](const QUrl& u, double start, std::optional<double> end) {
            plays.push_back({u, start, end});
            playing = true;
            url = u;
            time = start;
        };
        seam.stop = [this] {
            ++stops;
            playing = false;
            url = QUrl();
        };
        seam.isPlaying = [this] { return playing; };
        seam.currentlyPlayingURL = [this] { return url; };
        seam.currentPlaybackTime = [this] { return time; };
        return seam;
    }
};

} // namespace kestovane::test
