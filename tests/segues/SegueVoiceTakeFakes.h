/*
 * Lets segue tests run a whole voice take against real files without a microphone or the user's
 * own library. The recorder notes the path when a take starts and writes the tone file there only
 * when the take is finished, so a running take has nothing on disk. The library then renames the
 * finished file into the test's folder under a fresh name, either as a saved recording or as an
 * unsaved clip. Public fields on both classes script the outcome and have to be set before the
 * call they are meant to change.
 */
#pragma once

#include "AudioFixtures.h"

#include "playout/VoiceTakeLibrary.h"
#include "playout/VoiceTakeRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace kestovane::test {

// A microphone that writes a real tone file for each take. By default the take is written where
// the start asked and handed back at once; `finish` says otherwise.
class FakeVoiceTakeRecorder final : public VoiceTakeRecorder {
public:
    enum class Finish {
        atStartPath, // written where the start asked, that path returned
        returnedPathMissing, // written where the start asked, another (missing) path returned
        nothingWritten, // no file anywhere, a missing path returned
        error, // finishing fails with finishError
    };

    PermissionState permissionState() const override { return permission; }
    bool isRunning() const override { return running; }
    std::optional<VoiceTakeError> startVoiceTrackRecording(const QString& path) override
    {
        // A refused start leaves startedPaths and recording as they were. `running` is not looked
        // at here, so a caller that cares must ask isRunning first.
        if (permission != PermissionState::authorized) {
            return VoiceTakeError::permissionRequired();
        }
        if (startError) {
            return startError;
        }
        if (recording) {
            return VoiceTakeError::alreadyRecording();
        }
        startedPaths.append(path);
        recording = true;
        return std::nullopt;
    }
    void finishVoiceTrackRecording(FinishHandler done) override
    {
        // Counted before the check, so a finish without a take counts too.
        ++finishCalls;
        if (!recording) {
            done({{}, VoiceTakeError::notRecording()});
            return;
        }
        // Cleared before the answer goes out, so a new take can start even while an answer is held
        // back.
        recording = false;
        const QString path = startedPaths.last();
        Finished finished{path, std::nullopt};
        // The content is 16-bit WAV whatever the path's extension says, and its length is
        // takeSeconds, not the time between start and finish.
        if (finish != Finish::nothingWritten && finish != Finish::error) {
            writeAudioFile(path, AudioFileFormat::wav16, {{sineExpression(330, 0.4)}, takeSeconds, 22050});
        }
        if (finish == Finish::returnedPathMissing || finish == Finish::nothingWritten) {
            finished.path = path + QStringLiteral(".elsewhere.caf");
        }
        if (finish == Finish::error) {
            finished = {{}, finishError};
        }
        if (answerLater) {
            // The result is captured by value, so changing `finish` afterwards does not alter an
            // answer already held. A second held finish replaces the first.
            pendingFinish = [done = std::move(done), finished] { done(finished); };
            return;
        }
        done(finished);
    }

    // Assigning the `permission` field directly changes the state silently; this also emits the
    // signal, which a window already open needs in order to notice.
    void setPermission(PermissionState state)
    {
        permission = state;
        emit permissionStateChanged();
    }
    void setRunning(bool isRunning)
    {
        running = isRunning;
        emit isRunningChanged();
    }

    PermissionState permission = PermissionState::authorized;
    bool running = true;
    // Stays in force for later starts until it is reset.
    std::optional<VoiceTakeError> startError;
    Finish finish = Finish::atStartPath;
    VoiceTakeError finishError = VoiceTakeError::finalizationTimedOut();
    // Holds the answer until the test calls pendingFinish.
    bool answerLater = false;
    std::function<void()> pendingFinish;
    double takeSeconds = 2.0;
    bool recording = false;
    QStringList startedPaths;
    int finishCalls = 0;
};

// A voice-track library in a folder of the test's: it moves takes in as the real one does and
// can be told to fail.
class FakeVoiceTakeLibrary final : public VoiceTakeLibrary {
public:
    // The folder is made here because QFile::rename does not create missing directories.
    explicit FakeVoiceTakeLibrary(QString folder) : m_folder(std::move(folder)) { QDir().mkpath(m_folder); }

    Result<VoiceTrackItem> addRecording(const QString& path, const QString& title, double seconds,
        const std::optional<QString>& categoryName) override
    {
        // Checked before the file is touched, so a scripted failure leaves the take where it was.
        if (failure) {
            return {std::nullopt, *failure};
        }
        VoiceTrackItem item;
        item.title = title.trimmed();
        item.fileName = QStringLiteral("vt-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".caf");
        item.durationSeconds = seconds;
        item.categoryName = categoryName;
        if (!QFile::rename(path, QDir(m_folder).filePath(item.fileName))) {
            return {std::nullopt, QStringLiteral("could not move the take")};
        }
        saved.append(item);
        return {item, {}};
    }
    PlayoutItem makePlayoutItem(const VoiceTrackItem& item) override
    {
        return playoutItem(QDir(m_folder).filePath(item.fileName), item.title, item.durationSeconds);
    }
    // Moves the take as addRecording does but adds nothing to `saved`, which is how tests tell the
    // two outcomes apart.
    Result<PlayoutItem> makeUnsavedPlayoutItem(const QString& path, const QString& title, double seconds) override
    {
        if (failure) {
            return {std::nullopt, *failure};
        }
        const QString clips = QDir(m_folder).filePath(QStringLiteral("PlayoutClips"));
        QDir().mkpath(clips);
        const QString moved = QDir(clips).filePath(QStringLiteral("vt-unsaved-")
            + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".caf"));
        if (!QFile::rename(path, moved)) {
            return {std::nullopt, QStringLiteral("could not move the take")};
        }
        return {playoutItem(moved, title.trimmed().isEmpty() ? QStringLiteral("Segue Voice Track") : title.trimmed(), seconds),
            {}};
    }

    std::optional<QString> failure;
    QList<VoiceTrackItem> saved;

private:
    static PlayoutItem playoutItem(const QString& path, const QString& title, double seconds)
    {
        PlayoutItem item;
        item.url = QUrl::fromLocalFile(path);
        item.title = title;
        item.isVoiceTrack = true;
        // Fractions are dropped: 75.9 s becomes "1:15".
        item.duration = QString::asprintf("%d:%02d", int(seconds) / 60, int(seconds) % 60);
        return item;
    }

    QString m_folder;
};

} // namespace kestovane::test
