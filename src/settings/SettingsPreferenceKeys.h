#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace kestovane {

class UserDefaults;

// The preferences the settings window declares: key, kind and declared default. A key reads as
// its stored value when that has the declared kind, else as the default the application
// registered at start-up, else as the declared default. A stored value of another kind is left
// where it is until the control bound to the key writes a new one.
namespace SettingsPreferenceKeys {

enum class Kind { boolean, integer, real, text, data };

struct Key {
    QString name;
    Kind kind;
    QVariant declaredDefault;
};

// The 32 declared keys.
const QList<Key>& declaredKeys();
const Key* find(const QString& name);

// The value in force for a declared key (an invalid QVariant for an unknown one).
QVariant value(const UserDefaults& defaults, const QString& name);
bool boolValue(const UserDefaults& defaults, const QString& name);
qint64 integerValue(const UserDefaults& defaults, const QString& name);
double doubleValue(const UserDefaults& defaults, const QString& name);
QString stringValue(const UserDefaults& defaults, const QString& name);

// The four display texts stored beside the chosen folders and file (never declared).
inline const QString kMusicPathDisplay = QStringLiteral("musicPathDisplay");
inline const QString kImagingPathDisplay = QStringLiteral("imagingPathDisplay");
inline const QString kNowPlayingFilePathDisplay = QStringLiteral("nowPlayingFilePathDisplay");
inline const QString kRecordingFolderPathDisplay = QStringLiteral("recordingFolderPathDisplay");
inline const QString kNoFolderSelected = QStringLiteral("No folder selected");
inline const QString kNoFileSelected = QStringLiteral("No file selected");

} // namespace SettingsPreferenceKeys

} // namespace kestovane
