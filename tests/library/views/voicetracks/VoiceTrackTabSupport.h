/*
 * Builds a complete Voice Tracks tab for each test and lets the tests address takes by title
 * instead of by id. A test describes its takes as fixtures and passes them to load, which writes
 * them as library JSON, has a manager read it and puts a view on top. The lookups go through that
 * manager and view, so load has to run before them. The view and the recorder hold plain pointers
 * to other members, which is why the order of building and tearing down matters.
 */
#pragma once

#include "../../../recording/FakeTakeSource.h"
#include "../../../recording/RecordingPreviewer.h"
#include "../../../recording/VoiceTrackFixture.h"

#include "audio/AudioSettings.h"
#include "platform/views/CustomCategorySidebarRow.h"
#include "library/views/voicetracks/VoiceTrackCategorySidebarView.h"
#include "library/views/voicetracks/VoiceTrackLibraryView.h"
#include "microphone/MicrophoneService.h"
#include "playout/PlayoutEngine.h"
#include "recording/VoiceTrackRecorder.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>
#include <optional>

namespace kestovane::test {

// One kept take as the library file stores it: no category when `category` is null, else the
// name exactly as written (spaces and letter case kept).
struct TakeFixture {
    const char* title;
    const char* category = nullptr;
    double seconds = 5;
    // Seconds cut from each end, so the length shown is seconds - trimStart - trimEnd: 10, 1 and 2
    // give 7.
    double trimStart = 0;
    double trimEnd = 0;
};

// Makes the base class's setter callable, so that a test decides the permission without asking the
// system.
class TabMicrophone final : public MicrophoneService {
public:
    using MicrophoneService::setPermissionState;
};

// A Voice Tracks tab over a library written to the temporary home, with the recorder on a fake
// microphone, a real engine and a recording previewer. Takes list newest first, which is the order
// they are given in.
class VoiceTrackTabTest : public VoiceTrackTest {
protected:
    VoiceTrackTabTest()
    {
        PlayoutEngine::registerRuleDefaults();
        // Recording needs both the enabled input and the permission granted below. Tests of a
        // disabled Record button take one of them away again.
        settings.setInputEnabled(true);
        microphone.setPermissionState(MicrophoneService::PermissionState::authorized);
        recorder.setTakeSource(&source);
    }

    ~VoiceTrackTabTest() override
    {
        // The view goes first because it points at the manager and the recorder. The recorder must
        // then let go of the manager, which is declared after it and so is destroyed before it.
        view.reset();
        recorder.setManager(nullptr);
    }

    void load(const QList<TakeFixture>& takes, const QStringList& categories = {})
    {
        QJsonArray items;
        // Counts down by one for each take, 10000, 9999 and so on, so the first one given is the
        // newest and lists first.
        double createdAt = 10000;
        for (const TakeFixture& take : takes) {
            QJsonObject item = itemObject(QString::fromUtf8(take.title), true, take.seconds);
            item.insert("createdAt", createdAt--);
            item.insert("trimStartSeconds", take.trimStart);
            item.insert("trimEndSeconds", take.trimEnd);
            if (take.category) {
                item.insert("categoryName", QString::fromUtf8(take.category));
            }
            items.append(item);
        }
        QJsonArray categoryObjects;
        for (const QString& name : categories) {
            categoryObjects.append(categoryObject(name));
        }
        // The file has to be on disk before the manager is made, since the manager takes its takes
        // from it.
        writeLibrary(QJsonDocument(QJsonObject{{"items", items}, {"categories", categoryObjects}}));
        manager = makeManager();
        recorder.setManager(manager.get());
        view = std::make_unique<VoiceTrackLibraryView>(services(), &paneCategory);
        view->resize(1000, 620);
    }

    VoiceTrackLibraryModel::Services services()
    {
        // Reads the manager pointer at the time of the call, so a test that replaces the manager
        // must call this again for a new view.
        return {manager.get(), &recorder, &microphone, &settings, &engine, previewer.seam()};
    }

    VoiceTrackLibraryModel& model() { return view->model(); }

    VoiceTrackItem track(const QString& title) const
    {
        for (const VoiceTrackItem& item : manager->items()) {
            if (item.title == title) {
                return item;
            }
        }
        // An unknown title fails the test but lets it run on with an empty item. After a rename,
        // the new title has to be used.
        ADD_FAILURE() << "no take " << title.toStdString();
        return {};
    }
    QUuid id(const QString& title) const { return track(title).id; }
    QSet<QUuid> ids(const QStringList& titles) const
    {
        QSet<QUuid> set;
        for (const QString& title : titles) {
            set.insert(id(title));
        }
        return set;
    }
    QStringList visibleTitles() { return titlesOf(model().filteredTracks()); }
    QStringList logTitles() const
    {
        QStringList titles;
        for (const PlayoutItem& item : engine.items()) {
            titles.append(item.title);
        }
        return titles;
    }
    // "<name> <count>", with " *" on the selected row, top to bottom.
    QStringList sidebarRows() const
    {
        QStringList rows;
        for (const CustomCategorySidebarRow* row : view->sidebar()->rows()) {
            rows.append(QStringLiteral("%1 %2%3").arg(row->categoryName()).arg(row->count()).arg(row->isSelected() ? " *" : ""));
        }
        return rows;
    }
    QUrl storedURL(const QString& title) const { return QUrl::fromLocalFile(manager->storedFilePath(track(title))); }

    FakeTakeSource source;
    VoiceTrackRecorder recorder;
    TabMicrophone microphone;
    AudioSettings settings;
    PlayoutEngine engine;
    RecordingPreviewer previewer;
    // Kept outside the view, so the chosen category outlives a view that is replaced.
    std::optional<QString> paneCategory;
    std::unique_ptr<VoiceTrackManager> manager;
    std::unique_ptr<VoiceTrackLibraryView> view;
};

// Five plain takes, "Take 1" newest.
inline QList<TakeFixture> fiveTakes()
{
    return {{"Take 1"}, {"Take 2"}, {"Take 3"}, {"Take 4"}, {"Take 5"}};
}

} // namespace kestovane::test
