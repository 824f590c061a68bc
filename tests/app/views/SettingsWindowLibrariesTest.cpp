// The settings window's Libraries page over the application's managers: adding an imaging folder
// with an audio sub-folder offers its categories in a sheet over the window.

#include "../AppFixture.h"
#include "AudioFixtures.h"
#include "EventLoopWait.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"
#include "ScriptedFolderPanel.h"

#include "app/views/SettingsWindow.h"
#include "imaging/ImagingManager.h"
#include "onboarding/views/ImagingFolderCategorySuggestionSheet.h"
#include "settings/LibrariesPageModel.h"
#include "settings/views/SettingsView.h"

#include <QDir>
#include <QPushButton>

namespace kestovane::test {
namespace {

class SettingsWindowLibraries : public AppTest {};

TEST_F(SettingsWindowLibraries, anImagingFolderWithAnAudioSubFolderOffersItsCategoryAndUseAppliesIt)
{
    auto app = makeApp();
    const QString root = home.file("Imaging");
    QDir().mkpath(root + "/Sweepers");
    ASSERT_TRUE(writeAudioFile(root + "/Sweepers/sweep.wav", AudioFileFormat::wav16,
        TestSignal{{sineExpression(440, 0.5)}, 0.5, 8000}));
    SettingsWindow settings(*app);
    settings.setScreenArea([](const QWidget&) { return QRect(); });
    settings.resize(980, 720);
    settings.show();
    settings.settingsView().model().selectSection(SettingsSection::library);

    settings.librariesModel().addImagingFolder(QUrl::fromLocalFile(root));
    ASSERT_TRUE(processEventsUntil([&] { return settings.imagingCategorySheet() != nullptr; }));
    processEvents(); // the sheet's list settles its scroll bar once its layout has run
    saveScreenshot(settings, "libraries-page-with-imaging-folder");
    saveScreenshot(*settings.imagingCategorySheet(), "imaging-category-sheet-from-settings");
    EXPECT_EQ(layoutGeometryFaults(*settings.imagingCategorySheet()).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";

    settings.imagingCategorySheet()->useButton()->click();
    EXPECT_EQ(settings.imagingCategorySheet(), nullptr);
    EXPECT_FALSE(app->imagingManager().folderCategoryRules().isEmpty());
    EXPECT_TRUE(processEventsUntil([&] { return !app->imagingManager().items().isEmpty(); }));
}

} // namespace
} // namespace kestovane::test
