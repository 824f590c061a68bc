#pragma once

#include "platform/views/NamedColor.h"
#include "playout/ShowSnapshotItem.h"

#include <QString>
#include <QStringList>

namespace kestovane {

// How the "Save Segue" sheet shows one log item beside its checkbox.
struct SavedSegueSaveRowPresentation {
    QString symbol;           // "mic.fill", "waveform" or "music.note"
    NamedColor symbolColor;   // orange for imaging (voice tracks included), else the accent
    QString title;
    QString subtitle;         // "artist / Song / 3:12", or "Imaging / --:--" without an artist
    QStringList tags;         // "VT", "Duck", "Overlay", "Gain", each when it applies
};

SavedSegueSaveRowPresentation presentSaveRow(const ShowSnapshotItem& item);

} // namespace kestovane
