/*
 * Drives the onboarding wizard through its buttons and model over real music and imaging
 * libraries, and checks the resulting step, stored settings and imported items. A folder is added
 * by scripting the panel's answer, clicking the add button and waiting: music imports are awaited
 * in the event loop, imaging checks and imports with waitForBackgroundWork(). Tests that look at
 * the state in between click the button themselves and wait later. Some tests build a wizard
 * several times in one body; libraries and defaults then carry over from pass to pass, so they
 * compare with counts taken beforehand or remove the stored keys.
 */
#include "OnboardingTestSupport.h"
#include "LayoutGeometry.h"
#include "Screenshot.h"

#include "settings/FeedbackSender.h"
#include "platform/foundation/Bookmarks.h"
#include "platform/views/ElidedLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>

namespace kestovane::test {
namespace {

using Step = OnboardingWizardModel::StepIndex;

// The Base64 texts stored under a list key.
QStringList storedList(const QString& key)
{
    // The value is a JSON array of strings. A key without a value, empty data and text that is not
    // JSON all give an empty list, so tests that must tell these apart read the raw data or ask
    // hasStoredValue().
    QStringList texts;
    const QJsonArray array = QJsonDocument::fromJson(UserDefaults::standard().dataForKey(key).value_or(QByteArray())).array();
    for (const QJsonValue& value : array) {
        texts.append(value.toString());
    }
    return texts;
}

// The expected entry for a folder in a stored list. Comparing it with the stored text relies on
// two bookmarks of one path having the same bytes.
QString bookmarkText(const QString& path)
{
    return QString::fromLatin1(Bookmarks::create(QUrl::fromLocalFile(path)).value().toBase64());
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class OnboardingWizardTest : public OnboardingTest {
protected:
};

// Walks one wizard through a table of actions. Each row starts from the state the row before it
// left, so rows cannot be reordered or removed on their own.
TEST_F(OnboardingWizardTest, NavigationFollowsTheStepAndItsCondition)
{
    makeWizard();
    struct Case {
        const char* action;
        std::function<void()> act;
        // The step and button states expected after the action. backEnabled is not read on the
        // imaging step, which has no Back button.
        int step;
        bool backEnabled;
        bool forwardEnabled;
    };
    const QString songs = audioFolder(QStringLiteral("Songs"), {QStringLiteral("a.wav")});
    const QString carts = audioFolder(QStringLiteral("Carts"), {QStringLiteral("Sweepers/s.wav")});
    // The actions capture the folder names above by reference and run in the loop below, within
    // the same scope.
    const Case cases[] = {
        {"start", [] {}, Step::music, false, false},
        {"back on the first step", [&] { model().goBack(); }, Step::music, false, false},
        {"a music folder listed", [&] { addMusic(songs); }, Step::music, false, true},
        {"the last one removed", [&] { wizard->removeButtons(Step::music).first()->click(); }, Step::music, false, false},
        {"listed again", [&] { addMusic(songs); }, Step::music, false, true},
        {"continue", [&] { wizard->continueButton()->click(); }, Step::trim, true, true},
        {"trim never blocks", [&] { wizard->continueButton()->click(); }, Step::imaging, false, true},
        {"a category check runs", [&] { folders.choose(carts); wizard->addImagingFolderButton()->click(); }, Step::imaging, false, false},
        {"skip imaging during the check", [&] { wizard->skipImagingButton()->click(); }, Step::audio, true, true},
        {"back to imaging", [&] { wizard->backButton()->click(); }, Step::imaging, false, false},
        {"skip imaging with no folder answer", [&] { model().skipImagingCategories(); }, Step::audio, true, true},
        {"continue on audio", [&] { wizard->continueButton()->click(); }, Step::rules, true, true},
        {"continue on rules", [&] { wizard->continueButton()->click(); }, Step::ready, true, true},
        {"never past ready", [&] { for (int i = 0; i < 4; ++i) model().goForward(); }, Step::ready, true, true},
    };
    for (const Case& c : cases) {
        c.act();
        SCOPED_TRACE(c.action);
        EXPECT_EQ(model().step(), c.step);
        // backButton() is null on this step, so it must not be dereferenced here. Skip stays
        // enabled even while a category check has turned Continue off.
        if (c.step == Step::imaging) {
            EXPECT_EQ(wizard->backButton(), nullptr) << "the imaging step has no Back";
            EXPECT_TRUE(wizard->skipImagingButton()->isEnabled());
        } else {
            EXPECT_EQ(wizard->backButton()->isEnabled(), c.backEnabled);
        }
        EXPECT_EQ(wizard->continueButton()->isEnabled(), c.forwardEnabled);
    }
    // The check started by one of the rows may still be running, so it is brought to an end before
    // the walk back.
    imaging.waitForBackgroundWork();
    // Five moves lead from the last step to the first; the other three show that going back stops
    // there.
    for (int i = 0; i < 8; ++i) {
        model().goBack();
    }
    EXPECT_EQ(model().step(), Step::music);
}

TEST_F(OnboardingWizardTest, AFolderKeptOnlyUnderTheOlderKeySurvivesAddingASecond)
{
    const QString rock = audioFolder(QStringLiteral("Rock"), {QStringLiteral("r1.wav")});
    const QString jazz = audioFolder(QStringLiteral("Jazz"), {QStringLiteral("j1.wav")});
    // Only the single-folder key is filled, and before the wizard is built, so the list key has no
    // value when the second folder is added. The add has to carry the older folder over into the
    // list.
    defaults().setData(QStringLiteral("musicFolderBookmark"), *Bookmarks::create(QUrl::fromLocalFile(rock)));
    makeWizard();

    addMusic(jazz);
    // The stored list keeps the order of adding, Rock and then Jazz, while the model returns the
    // folders by path, Jazz first.
    EXPECT_EQ(storedList(QStringLiteral("musicFolderBookmarks")), (QStringList{bookmarkText(rock), bookmarkText(jazz)}));
    EXPECT_EQ(model().musicFolderURLs(), (QList<QUrl>{QUrl::fromLocalFile(jazz), QUrl::fromLocalFile(rock)}));
}

TEST_F(OnboardingWizardTest, MusicFoldersAreStoredAtOnceAndImportedTogether)
{
    const QString rock = audioFolder(QStringLiteral("Rock"), {QStringLiteral("r1.wav"), QStringLiteral("r2.wav")});
    const QString jazz = audioFolder(QStringLiteral("Jazz"), {QStringLiteral("j1.wav")});
    makeWizard();

    addMusic(rock);
    EXPECT_EQ(storedList(QStringLiteral("musicFolderBookmarks")), QStringList{bookmarkText(rock)});
    // The single-folder key holds the first folder of the list, next to the list itself.
    EXPECT_EQ(defaults().dataForKey(QStringLiteral("musicFolderBookmark")), Bookmarks::create(QUrl::fromLocalFile(rock)));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("musicPathDisplay")), QStringLiteral("1 music folder"));
    EXPECT_EQ(music.songs().size(), 2);

    addMusic(jazz);
    EXPECT_EQ(storedList(QStringLiteral("musicFolderBookmarks")), (QStringList{bookmarkText(rock), bookmarkText(jazz)}));
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("musicPathDisplay")), QStringLiteral("2 music folders"));
    EXPECT_EQ(model().musicFolderURLs(), (QList<QUrl>{QUrl::fromLocalFile(jazz), QUrl::fromLocalFile(rock)})) << "resolved, in path order";
    EXPECT_EQ(music.songs().size(), 3) << "both folders imported";

    // Emptied by hand so that the next add shows the key being written again, although the list
    // itself does not change.
    defaults().setData(QStringLiteral("musicFolderBookmark"), QByteArray());
    // The trailing slash spells the same folder differently; it must still match the entry already
    // stored.
    folders.choose(rock + QStringLiteral("/"));
    // Clicked directly because addMusic() waits for the import to end, and the running import is
    // what is checked next.
    wizard->addMusicFolderButton()->click();
    EXPECT_TRUE(music.isImporting()) << "the same folder again imports again";
    EXPECT_TRUE(processEventsUntil([&] { return !music.isImporting(); }));
    EXPECT_EQ(storedList(QStringLiteral("musicFolderBookmarks")).size(), 2) << "no second bookmark of one path";
    EXPECT_EQ(defaults().dataForKey(QStringLiteral("musicFolderBookmark")), Bookmarks::create(QUrl::fromLocalFile(rock))) << "both keys rewritten";

    // The remove buttons follow path order, so the first belongs to Jazz although Rock was added
    // first.
    EXPECT_EQ(wizard->removeButtons(Step::music).first()->accessibleName(), QStringLiteral("Remove Jazz"));
    wizard->removeButtons(Step::music).first()->click();
    // Removing one of two folders may start an import of what is left; the song count is read only
    // once none is running. Rock's 2 songs remain of 3.
    EXPECT_TRUE(processEventsUntil([&] { return !music.isImporting(); }));
    EXPECT_EQ(storedList(QStringLiteral("musicFolderBookmarks")), QStringList{bookmarkText(rock)});
    EXPECT_EQ(music.songs().size(), 2);
    // No wait follows this click: removing the last folder empties the library at once and starts
    // no import.
    wizard->removeButtons(Step::music).first()->click();
    EXPECT_TRUE(music.songs().isEmpty()) << "the last folder gone clears the library";
    EXPECT_FALSE(music.isImporting());
    EXPECT_EQ(storedList(QStringLiteral("musicFolderBookmarks")), QStringList());
    EXPECT_EQ(defaults().dataForKey(QStringLiteral("musicFolderBookmark")), QByteArray());
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("musicPathDisplay")), QString());
    EXPECT_FALSE(wizard->continueButton()->isEnabled());
}

TEST_F(OnboardingWizardTest, WhatCannotBeAddedChangesNothing)
{
    // Stored before the wizard is built, so its first read of the list meets text it cannot parse.
    defaults().setData(QStringLiteral("musicFolderBookmarks"), QByteArray("not json"));
    makeWizard();
    EXPECT_TRUE(model().musicFolderURLs().isEmpty());

    folders.cancel();
    wizard->addMusicFolderButton()->click();
    // Both addresses go straight to the model, past the panel. Neither is a local file: one is a
    // web address, the other has no scheme.
    model().addMusicFolder(QUrl(QStringLiteral("https://example.com/music")));
    model().addImagingFolder(QUrl(QStringLiteral("relative/folder")));
    // Only the button opened a panel, the one that was cancelled; the two calls on the model asked
    // for none.
    EXPECT_EQ(folders->requests, 1);
    EXPECT_EQ(folders->titles, std::deque<QString>{QStringLiteral("Add Music Folder")}) << "titled by the step that asks";
    // The failed attempts leave even the unreadable text in place. Only the successful add further
    // down replaces it, with a list holding just the new folder.
    EXPECT_EQ(defaults().dataForKey(QStringLiteral("musicFolderBookmarks")), QByteArray("not json"));
    EXPECT_FALSE(defaults().hasStoredValue(QStringLiteral("musicFolderBookmark")));
    EXPECT_FALSE(defaults().hasStoredValue(QStringLiteral("musicPathDisplay")));
    EXPECT_FALSE(defaults().hasStoredValue(QStringLiteral("imagingFolderBookmarks")));
    EXPECT_FALSE(music.isImporting());
    EXPECT_FALSE(model().isScanningImagingFolders());

    const QString folder = audioFolder(QStringLiteral("Songs"), {QStringLiteral("a.wav")});
    addMusic(folder);
    EXPECT_EQ(storedList(QStringLiteral("musicFolderBookmarks")), QStringList{bookmarkText(folder)}) << "an unreadable list counts as empty";
}

TEST_F(OnboardingWizardTest, AnImagingFolderWithoutSubFoldersIsImportedAtOnce)
{
    const QString carts = audioFolder(QStringLiteral("Carts"), {QStringLiteral("id.wav"), QStringLiteral("promo.wav")});
    makeWizard();
    goToStep(Step::imaging);
    folders.choose(carts);
    wizard->addImagingFolderButton()->click();
    // Read straight after the click, before the answer of the check has been handled.
    EXPECT_TRUE(model().isScanningImagingFolders());
    // isHidden() reads the row's own flag, so it works although makeWizard() does not show the
    // wizard.
    EXPECT_FALSE(wizard->checkingRow()->isHidden()) << "\"Checking for folder categories...\" while the check runs";
    saveScreenshot(*wizard, QStringLiteral("onboarding-imaging-step-checking"));
    EXPECT_EQ(layoutGeometryFaults(*wizard).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    // Covers the category check and the import that follows it. With no sub-folders there is
    // nothing to ask, so the wizard goes on to the audio step by itself.
    imaging.waitForBackgroundWork();
    EXPECT_TRUE(wizard->checkingRow()->isHidden());
    EXPECT_EQ(wizard->suggestionSheet(), nullptr);
    EXPECT_EQ(imaging.items().size(), 2);
    EXPECT_EQ(model().step(), Step::audio);
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("imagingPathDisplay")), QStringLiteral("1 imaging folder"));
}

TEST_F(OnboardingWizardTest, SubFoldersAreOfferedAsCategoriesBeforeTheImport)
{
    // The second pass gets a new wizard but the same imaging library, which still holds the carts,
    // rules and categories of the first. The counts are therefore taken as differences from the
    // state before.
    for (const bool use : {true, false}) {
        SCOPED_TRACE(use ? "Use Categories" : "Skip");
        // Four files in two sub-folders and the top folder: 2 suggestions, 4 carts, and one cart,
        // top.wav, that no category fits.
        const QString carts = audioFolder(use ? QStringLiteral("Used") : QStringLiteral("Skipped"),
            {QStringLiteral("Sweepers/s1.wav"), QStringLiteral("Sweepers/s2.wav"), QStringLiteral("Liners/l.wav"), QStringLiteral("top.wav")});
        makeWizard();
        goToStep(Step::imaging);
        const qsizetype cartsBefore = imaging.items().size();
        addImaging(carts);
        ASSERT_NE(wizard->suggestionSheet(), nullptr);
        EXPECT_TRUE(wizard->suggestionSheet()->isVisible());
        EXPECT_EQ(model().imagingSuggestions().size(), 2);
        EXPECT_EQ(imaging.items().size(), cartsBefore) << "imported only once the question is answered";

        const qsizetype rulesBefore = imaging.folderCategoryRules().size();
        const qsizetype categoriesBefore = imaging.customCategories().size();
        (use ? wizard->suggestionSheet()->useButton() : wizard->suggestionSheet()->skipButton())->click();
        // Read while the import is still running, which shows that the rules are in place before
        // carts are sorted by them.
        EXPECT_EQ(imaging.folderCategoryRules().size(), rulesBefore + (use ? 2 : 0)) << "the rules come before the import";
        EXPECT_EQ(imaging.customCategories().size(), categoriesBefore + (use ? 2 : 0));
        EXPECT_TRUE(imaging.isImporting());
        EXPECT_EQ(model().step(), Step::audio);
        // The sheet is looked for only after pending events have run, so its removal may be
        // completed by the event loop.
        processEvents();
        EXPECT_EQ(wizard->suggestionSheet(), nullptr);
        imaging.waitForBackgroundWork();
        // The first pass gives 4 carts. The second lists both folders and gives 8, so the later
        // import keeps the earlier folder's carts.
        EXPECT_EQ(imaging.items().size(), 4 * (use ? 1 : 2)) << "every listed folder's carts";
        QStringList categories;
        for (const ImagingItem& item : imaging.items()) {
            categories.append(item.customCategory.value_or(QString()));
        }
        // Sorted because the order of the carts is not under test. The cart without a category
        // becomes an empty text and comes first.
        categories.sort();
        // Left out of the second pass, where the list mixes the carts of both folders.
        if (use) {
            EXPECT_EQ(categories, (QStringList{QString(), QStringLiteral("Liners"), QStringLiteral("Sweepers"), QStringLiteral("Sweepers")}));
        }
    }
}

TEST_F(OnboardingWizardTest, TheSheetOffersTheSuggestionsThatArrivedLast)
{
    makeWizard();
    goToStep(Step::imaging);
    // The question about this folder is left unanswered, so its suggestion is still pending when
    // the second folder's answer arrives.
    addImaging(audioFolder(QStringLiteral("Station A"), {QStringLiteral("Beds/b.wav")}));
    model().goBack();
    addImaging(audioFolder(QStringLiteral("Station B"), {QStringLiteral("Promos/p.wav")}));
    processEvents();
    ASSERT_NE(wizard->suggestionSheet(), nullptr);
    const auto names = wizard->suggestionSheet()->findChildren<ElidedLabel*>(QStringLiteral("categoryName"));
    // A single name shows that the sheet was refilled and not extended: Beds from the first folder
    // is gone.
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names.first()->text(), QStringLiteral("Promos"));
    // The folder waiting for an answer must change together with the suggestions, or the answer
    // would be applied to the wrong folder.
    EXPECT_EQ(model().pendingImagingURL(), QUrl::fromLocalFile(home.file(QStringLiteral("Station B"))));
}

TEST_F(OnboardingWizardTest, EveryImagingFolderKeepsItsCartsAndTheLastRemovalClearsThem)
{
    const QString first = audioFolder(QStringLiteral("First"), {QStringLiteral("a.wav")});
    const QString second = audioFolder(QStringLiteral("Second"), {QStringLiteral("b.wav"), QStringLiteral("c.wav")});
    makeWizard();
    goToStep(Step::imaging);
    addImaging(first);
    // A folder without sub-folders moves the wizard on to the audio step, so it has to return
    // before the next one can be added.
    model().goBack();
    addImaging(second);
    EXPECT_EQ(imaging.items().size(), 3) << "the first folder's carts survive the second folder's import";
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("imagingPathDisplay")), QStringLiteral("2 imaging folders"));

    // The first row is the folder with one cart, so 2 of the 3 carts stay after the others have
    // been imported again.
    wizard->removeButtons(Step::imaging).first()->click();
    imaging.waitForBackgroundWork();
    EXPECT_EQ(imaging.items().size(), 2);
    // As with music, removing the last folder clears the carts at once, without a new import to
    // wait for.
    wizard->removeButtons(Step::imaging).first()->click();
    EXPECT_TRUE(imaging.items().isEmpty());
    EXPECT_FALSE(imaging.isImporting());
    EXPECT_EQ(defaults().stringForKey(QStringLiteral("imagingPathDisplay")), QString());
}

TEST_F(OnboardingWizardTest, ALateCategoryAnswerNeitherOffersNorMovesTheWizard)
{
    struct Case {
        const char* name;
        // Runs between the click that starts the category check and the wait that lets its answer
        // in.
        std::function<void(const QString& folder)> meanwhile;
        int expectedStep;
    };
    const QList<Case> cases = {
        {"Skip Imaging during the check", [&](const QString&) { wizard->skipImagingButton()->click(); }, Step::audio},
        {"the folder removed during the check",
            [&](const QString& folder) { model().removeImagingFolder(QUrl::fromLocalFile(folder)); }, Step::imaging},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each pass a folder of its own, Late 0 and then Late 1.
        const QString carts = audioFolder(QStringLiteral("Late %1").arg(index++), {QStringLiteral("Beds/b.wav")});
        makeWizard();
        goToStep(Step::imaging);
        // Taken in each pass because the library outlives the wizard.
        const qsizetype rulesBefore = imaging.folderCategoryRules().size();
        folders.choose(carts);
        wizard->addImagingFolderButton()->click();
        c.meanwhile(carts);
        // Lets the late answer arrive. Without this wait the checks below would pass before there
        // was anything to ignore.
        imaging.waitForBackgroundWork();
        processEvents();
        EXPECT_EQ(model().step(), c.expectedStep);
        EXPECT_EQ(wizard->suggestionSheet(), nullptr);
        EXPECT_FALSE(model().showImagingSuggestions());
        EXPECT_FALSE(model().isScanningImagingFolders());
        EXPECT_EQ(imaging.folderCategoryRules().size(), rulesBefore);
    }
}

TEST_F(OnboardingWizardTest, AnAnswerAfterTheWizardHasGoneIsDropped)
{
    const QString carts = audioFolder(QStringLiteral("Carts"), {QStringLiteral("a.wav")});
    makeWizard();
    goToStep(Step::imaging);
    folders.choose(carts);
    wizard->addImagingFolderButton()->click();
    // Destroys the view while its category check is pending, so the answer must find nobody to
    // call and start no import. From here on only the library may be used, as model() goes through
    // the wizard.
    wizard.reset();
    imaging.waitForBackgroundWork();
    EXPECT_FALSE(imaging.isImporting());
    EXPECT_TRUE(imaging.items().isEmpty());
}

TEST_F(OnboardingWizardTest, OpeningTheStudioWritesTheChoicesOnce)
{
    struct Case {
        bool microphone;
        bool recommended;
        QStringList summary;
        QVariantList rules; // artist, minutes, duplicates, auto-remove, title, imaging
    };
    const Case cases[] = {
        {false, true, {"Not selected", "Skipped", "Off for now", "Recommended"}, {true, 15, true, true, false, false}},
        {true, false, {"Not selected", "Skipped", "Enabled", "Relaxed"}, {false, 0, false, true, false, false}},
    };
    // In the same order as the rules column of the cases; the comparison at the end goes by
    // position.
    const QStringList keys{"rulePreventSameArtist", "ruleArtistMinutes", "ruleAvoidDuplicateQueued", "ruleAutoRemovePlayed",
        "rulePreventSameTitle", "ruleNoConsecutiveImaging"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recommended ? "initial choices" : "changed choices");
        // Starts from the opposite of the choice, so the last check holds only if finishing the
        // wizard writes the setting.
        audioSettings.setInputEnabled(!c.microphone);
        finished = 0;
        makeWizard();
        goToStep(Step::audio);
        wizard->microphoneToggle()->setChecked(c.microphone);
        wizard->continueButton()->click();
        wizard->rulesToggle()->setChecked(c.recommended);
        saveScreenshot(*wizard, c.recommended ? QStringLiteral("onboarding-rules-step") : QStringLiteral("onboarding-rules-step-relaxed"));
        EXPECT_EQ(layoutGeometryFaults(*wizard).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
        EXPECT_EQ(wizard->rulesCaptionText(), c.recommended ? "Prevents recent artist repeats and duplicate queued tracks."
                                                            : "Starts with rules relaxed so you can control the log manually.");
        wizard->continueButton()->click();
        EXPECT_EQ(wizard->summaryValues(), c.summary);
        // The choices stay in the wizard up to the last step. The rule keys are still without a
        // value on the summary page.
        for (const QString& key : keys) {
            EXPECT_FALSE(defaults().hasStoredValue(key)) << "nothing written before Open Kestovane: " << key.toStdString();
        }
        EXPECT_EQ(finished, 0);

        // The third Continue: the first led from audio to rules, the second to the summary, and
        // this one calls the callback given to the view, which counts in finished.
        wizard->continueButton()->click();
        EXPECT_EQ(finished, 1);
        EXPECT_EQ(audioSettings.inputEnabled(), c.microphone);
        QVariantList written;
        for (const QString& key : keys) {
            // A missing minutes value reads as -1 and so cannot be taken for the 0 of the relaxed
            // rules.
            written.append(key == "ruleArtistMinutes" ? QVariant(defaults().exactInteger(key).value_or(-1)) : QVariant(defaults().exactBool(key).value_or(false)));
        }
        EXPECT_EQ(written, c.rules);
        EXPECT_FALSE(defaults().hasStoredValue(QStringLiteral("ruleTitleMinutes")));
        // The next pass shares these defaults and again expects no stored values before the end,
        // so the keys must go.
        for (const QString& key : keys) {
            defaults().removeObject(key);
        }
    }
}

TEST_F(OnboardingWizardTest, TheSummaryShowsTheFolderCountsAndTheTrimStepTheSongCount)
{
    makeWizard();
    // goForward() moves on even without a music folder; it is the Continue button that is held
    // back. That is what lets goToStep() reach later steps in an empty library.
    goToStep(Step::trim);
    EXPECT_EQ(wizard->songCountText(), QStringLiteral("0 songs ready to scan"));
    EXPECT_FALSE(wizard->scanNowButton()->isEnabled());
    EXPECT_TRUE(wizard->continueButton()->isEnabled());
    goToStep(Step::imaging);
    addImaging(audioFolder(QStringLiteral("Carts"), {QStringLiteral("a.wav")}));
    // Adding the imaging folder moved the wizard to the audio step; three steps back lead over
    // imaging and trim to music.
    model().goBack();
    model().goBack();
    model().goBack();
    addMusic(audioFolder(QStringLiteral("A"), {QStringLiteral("1.wav"), QStringLiteral("2.wav")}));
    addMusic(audioFolder(QStringLiteral("B"), {QStringLiteral("3.wav")}));
    // Read while the music step is showing: the count follows the library, 2 songs and 1 more, and
    // not the visit to the trim step.
    EXPECT_EQ(wizard->songCountText(), QStringLiteral("3 songs ready to scan"));
    saveScreenshot(*wizard, QStringLiteral("onboarding-music-step"));
    EXPECT_EQ(layoutGeometryFaults(*wizard).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
    goToStep(Step::ready);
    // The last two values are those of a wizard whose microphone and rules steps were passed
    // without a change.
    EXPECT_EQ(wizard->summaryValues(), (QStringList{"2 music folders", "1 imaging folder", "Off for now", "Recommended"}));
    saveScreenshot(*wizard, QStringLiteral("onboarding-ready-step"));
    EXPECT_EQ(layoutGeometryFaults(*wizard).join(QLatin1Char('\n')).toStdString(), "") << "no control on another, none cut";
}

TEST_F(OnboardingWizardTest, TheDocumentationLinkOpensTheDocsPage)
{
    OpenedUrls catcher;
    // Set before the wizard is built; the expected address is this base with the docs path added.
    defaults().setString(QString::fromLatin1(kWebServiceBaseURLKey), QStringLiteral("https://example.com"));
    // The handler is called by the slot's name, so no browser is started. It is registered for the
    // whole process and points to a local object, so it must be removed before the test returns.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    makeWizard();
    wizard->documentationButton()->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/docs"))});
}

} // namespace
} // namespace kestovane::test
