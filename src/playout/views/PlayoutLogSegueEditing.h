#pragma once

#include "playout/SegueEditorRequest.h"

#include <QObject>
#include <QUuid>

#include <optional>

namespace kestovane {

class PlayoutEngine;

// Opens the segue editor from the log (the segue chip between two rows, a row's overlay button
// and "Edit Overlay") and writes what the editor saves back into the engine. Every callback finds
// its items again by id, because the log may have changed while the editor was open; an item that
// has left the log is never replaced by whatever row now stands at its old position.
//
// Main thread only.
class PlayoutLogSegueEditing final : public QObject {
    Q_OBJECT
public:
    explicit PlayoutLogSegueEditing(PlayoutEngine& engine, QObject* parent = nullptr);

    // The editor window; empty (the default) while the application has none.
    OpenSegueEditorWindow openSegueEditorWindow;
    // Handed to the editor for recording voice tracks; may be null.
    VoiceTakeLibrary* voiceTrackManager = nullptr;
    VoiceTakeRecorder* microphoneService = nullptr;
    AudioSettings* audioSettings = nullptr;

    bool canOpenEditor() const { return bool(openSegueEditorWindow); }

    // The hand-over from track A to the item at `trackBIndex`, with the overlay riding on it.
    void openSegueEditor(int trackBIndex, const std::optional<PlayoutItem>& attachedOverlay, const PlayoutItem& trackA);
    // The placement of the overlay item with this id on its partner.
    void openOverlayEditor(const QUuid& itemID);

private:
    struct SegueOpening {
        QUuid trackA;
        QUuid trackB;
        std::optional<QUuid> attachedOverlay;
        // The attached overlay is a take recorded in this editor.
        bool attachedOverlayIsRecordedTake = false;
    };

    void applySegueEdit(const SegueOpening& opening, const SegueSettings& settings, std::optional<double> offset);
    void applyOverlayEdit(const QUuid& overlayID, const QUuid& partnerID, const SegueSettings& settings);
    // Returns the id of the take's row, which the editor's Save then places and ducks.
    std::optional<QUuid> insertRecordedVoiceTrack(const SegueOpening& opening, PlayoutItem voiceTrack);
    SegueSettings settingsForEditor(const PlayoutItem& trackA, const PlayoutItem& trackB) const;

    PlayoutEngine& m_engine;
};

} // namespace kestovane
