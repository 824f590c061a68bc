#pragma once

#include <QLatin1String>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <array>

// The closed set of app-wide notification names. Each value is fixed text that other builds and
// tools may rely on; the constants are initialised at compile time, so they are usable from any
// thread and from other static initialisers.
namespace kestovane::NotificationName {

// Posted with the AudioSettings object; services observe them with that object as sender filter.
inline constexpr QLatin1String programOutputSettingsDidChange{"Kestovane.ProgramOutputSettingsDidChange"};
inline constexpr QLatin1String onAirMonitorSettingsDidChange{"Kestovane.OnAirMonitorSettingsDidChange"};
inline constexpr QLatin1String previewOutputSettingsDidChange{"Kestovane.PreviewOutputSettingsDidChange"};
inline constexpr QLatin1String microphoneSettingsDidChange{"Kestovane.MicrophoneSettingsDidChange"};

// Window requests: posted with the key window (or none); panes apply a window test.
inline constexpr QLatin1String previewShortcutRequested{"Kestovane.PreviewShortcutRequested"};
inline constexpr QLatin1String librarySearchRequested{"Kestovane.LibrarySearchRequested"};
inline constexpr QLatin1String musicLibraryRequested{"Kestovane.MusicLibraryRequested"};
inline constexpr QLatin1String imagingLibraryRequested{"Kestovane.ImagingLibraryRequested"};
inline constexpr QLatin1String voiceTracksLibraryRequested{"Kestovane.VoiceTracksLibraryRequested"};
// The main window opens the voice-track sheet.
inline constexpr QLatin1String voiceTrackSheetRequested{"Kestovane.VoiceTrackSheetRequested"};
inline constexpr QLatin1String savedSeguesLibraryRequested{"Kestovane.SavedSeguesLibraryRequested"};

// Focus notices: posted with the posting pane's host window, or none while it is not known.
inline constexpr QLatin1String libraryDidBecomeActive{"Kestovane.LibraryDidBecomeActive"};
inline constexpr QLatin1String playoutLogDidBecomeActive{"Kestovane.PlayoutLogDidBecomeActive"};

// Application requests and changes: posted with no object.
inline constexpr QLatin1String announceUpcomingTrackRequested{"Kestovane.AnnounceUpcomingTrackRequested"};
inline constexpr QLatin1String feedbackRequested{"Kestovane.FeedbackRequested"};
inline constexpr QLatin1String savedSeguesDidChange{"Kestovane.SavedSeguesDidChange"};
inline constexpr QLatin1String scanForNewTracksRequested{"Kestovane.ScanForNewTracksRequested"};
inline constexpr QLatin1String libraryFoldersDidChange{"Kestovane.LibraryFoldersDidChange"};

// Posted with the PlayoutEngine. missingMediaItemDetected is the only name with user info
// (see missingMediaItemUserInfo).
inline constexpr QLatin1String missingMediaItemDetected{"Kestovane.MissingMediaItemDetected"};
inline constexpr QLatin1String playbackHistoryDidChange{"Kestovane.PlaybackHistoryDidChange"};

inline constexpr std::array<QLatin1String, 19> all{
    programOutputSettingsDidChange,
    onAirMonitorSettingsDidChange,
    previewOutputSettingsDidChange,
    microphoneSettingsDidChange,
    previewShortcutRequested,
    announceUpcomingTrackRequested,
    feedbackRequested,
    missingMediaItemDetected,
    libraryDidBecomeActive,
    librarySearchRequested,
    musicLibraryRequested,
    imagingLibraryRequested,
    voiceTracksLibraryRequested,
    savedSeguesLibraryRequested,
    savedSeguesDidChange,
    playoutLogDidBecomeActive,
    playbackHistoryDidChange,
    scanForNewTracksRequested,
    libraryFoldersDidChange,
};

} // namespace kestovane::NotificationName

namespace kestovane::NotificationUserInfoKey {

// Keys of missingMediaItemDetected's user info.
inline constexpr QLatin1String title{"title"};
inline constexpr QLatin1String path{"path"};

} // namespace kestovane::NotificationUserInfoKey

namespace kestovane {

// The user info of missingMediaItemDetected: the item's title and the file path of its URL. Both
// keys are always present, with empty text when the URL has no path.
QVariantMap missingMediaItemUserInfo(const QString& title, const QUrl& url);

} // namespace kestovane
