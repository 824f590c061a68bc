/*
 * Wraps a previewer in plain functions that hold it through a QPointer, so calls made after its
 * destruction do nothing or answer silence: false, an empty URL, 0 seconds.
 */
#include "audio/AudioPreviewSeam.h"

#include "audio/AudioPreviewer.h"

#include <QPointer>

namespace kestovane {

AudioPreviewSeam AudioPreviewSeam::of(AudioPreviewer* previewer)
{
    QPointer<AudioPreviewer> guarded(previewer);
    AudioPreviewSeam seam;
    seam.previewer = previewer;
    // No completion is handed over, so a caller learns of the end by asking isPlaying.
    seam.play = [guarded](const QUrl& url, double start, std::optional<double> end) {
        if (guarded) {
            guarded->play(url, start, end);
        }
    };
    seam.stop = [guarded] {
        if (guarded) {
            guarded->stop();
        }
    };
    seam.isPlaying = [guarded] { return guarded && guarded->isPlaying(); };
    seam.currentlyPlayingURL = [guarded] { return guarded ? guarded->currentlyPlayingURL() : QUrl(); };
    seam.currentPlaybackTime = [guarded] { return guarded ? guarded->currentPlaybackTime() : 0.0; };
    return seam;
}

} // namespace kestovane
