/*
 * Turns one log item into the symbol, texts and tags of its row, reading only the item and its
 * segue to the next one and keeping no state.
 */
#include "playout/views/SavedSegueSaveRowPresentation.h"

namespace kestovane {

SavedSegueSaveRowPresentation presentSaveRow(const ShowSnapshotItem& item)
{
    const bool isImaging = item.itemType == QStringLiteral("imaging");
    const bool isVoiceTrack = item.isVoiceTrack.value_or(false);
    const SegueSettings& segue = item.segueToNext;

    SavedSegueSaveRowPresentation row;
    // The voice track is tested first here but plays no part in the colour, so an imaging voice
    // track shows an orange microphone.
    row.symbol = isVoiceTrack ? QStringLiteral("mic.fill") : isImaging ? QStringLiteral("waveform") : QStringLiteral("music.note");
    row.symbolColor = isImaging ? NamedColor::orange : NamedColor::accent;
    row.title = item.title;

    const QString artist = item.artist.value_or(QString()).trimmed();
    const QString kind = isImaging ? QStringLiteral("Imaging") : QStringLiteral("Song");
    const QString duration = item.duration.value_or(QStringLiteral("--:--"));
    // An artist that is blank once trimmed is left out: a song with artist "  " and no duration
    // reads "Song / --:--".
    row.subtitle = (artist.isEmpty() ? QStringList{kind, duration} : QStringList{artist, kind, duration})
                       .join(QStringLiteral(" / "));

    if (isVoiceTrack) {
        row.tags.append(QStringLiteral("VT"));
    }
    if (item.voiceTrackDuckingEnabled.value_or(false) || segue.overlayDuckingEnabled) {
        row.tags.append(QStringLiteral("Duck"));
    }
    if (segue.mode == SegueSettings::Mode::overlay) {
        row.tags.append(QStringLiteral("Overlay"));
    }
    // The comparison is exact: 0.99 on either side is enough for the tag.
    if (segue.trackAGain != 1.0 || segue.trackBGain != 1.0) {
        row.tags.append(QStringLiteral("Gain"));
    }
    return row;
}

} // namespace kestovane
