#include "../AppFixture.h"
#include "EventLoopWait.h"

#include "app/StartupSequence.h"
#include "app/views/EarlyDevelopmentNoticeView.h"
#include "app/views/MainAppView.h"
#include "app/views/MainWindow.h"
#include "app/views/StartProbe.h"
#include "app/views/StartupLoadingView.h"
#include "app/views/StudioWarmUp.h"
#include "library/views/MusicTabView.h"
#include "library/views/SongTableModel.h"

#include <QApplication>

#include <unistd.h>

namespace kestovane::test {
namespace {

class StartProbeTest : public AppTest {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(m_questions), 0); }
    ~StartProbeTest() override
    {
        ::close(m_questions[0]);
        ::close(m_questions[1]);
    }

    int askQuestion() { return int(::write(m_questions[1], "?", 1)); }
    int questionsFile() const { return m_questions[0]; }

    QByteArrayList lines;
    // What the window showed when each line was reported.
    QList<QWidget*> shownAtLine;

private:
    int m_questions[2] = {-1, -1};
};

// The probe presses the notice's "Continue" once the notice has been drawn, reports the rows only
// once the studio they are drawn in is shown (not the studio's drawings behind the loading view,
// whose rows are already made), and answers each question from the main thread's event loop.
TEST_F(StartProbeTest, ItContinuesPastTheNoticeReportsTheRowsOfTheShownStudioAndAnswersEachQuestion)
{
    importTwoSongsForALaterStart();
    auto app = makeApp();
    MainWindow window(*app);
    auto probe = std::make_unique<StartProbe>(*qApp, questionsFile(), [&](const QByteArray& line) {
        lines.append(line);
        shownAtLine.append(window.currentPage());
    });
    window.show();
    ASSERT_TRUE(processEventsUntil([&] { return qobject_cast<StartupLoadingView*>(window.currentPage()) != nullptr; }))
        << "the notice is answered once drawn";
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QByteArrayLiteral("kestovane-probe: notice painted"));
    EXPECT_NE(qobject_cast<EarlyDevelopmentNoticeView*>(shownAtLine.first()), nullptr);

    // Behind the loading view: the studio is made and its rows hold the songs and are drawn.
    MainAppView* studio = nullptr;
    for (int pass = 0; pass < 40 && !(studio && studio->contentView()->isWhole()); ++pass) {
        clock.advance(StudioWarmUp::kStepGapSeconds);
        studio = window.findChild<MainAppView*>();
    }
    ASSERT_NE(studio, nullptr);
    settleLocationChecks(app->startupSequence());
    ASSERT_TRUE(processEventsUntil([&] {
        auto* musicTab = window.findChild<MusicTabView*>();
        return musicTab && musicTab->tableModel()->rowCount() == 2 && !app->libraryManager().isImporting();
    }));
    clock.advance(StudioWarmUp::kStepGapSeconds);
    processEvents();
    ASSERT_NE(qobject_cast<StartupLoadingView*>(window.currentPage()), nullptr) << "still loading";
    EXPECT_FALSE(lines.contains(QByteArrayLiteral("kestovane-probe: rows painted")));

    for (double waited = 0; !lines.contains(QByteArrayLiteral("kestovane-probe: rows painted")) && waited < 5; waited += 0.01) {
        clock.advance(0.01);
    }
    const qsizetype rows = lines.indexOf(QByteArrayLiteral("kestovane-probe: rows painted"));
    ASSERT_GE(rows, 0);
    EXPECT_EQ(shownAtLine.at(rows), studio);
    EXPECT_EQ(lines.count(QByteArrayLiteral("kestovane-probe: rows painted")), 1) << "reported once";

    ASSERT_EQ(askQuestion(), 1);
    ASSERT_EQ(askQuestion(), 1);
    EXPECT_TRUE(processEventsUntil([&] { return lines.count(QByteArrayLiteral("kestovane-probe: answer")) == 2; }));
}

} // namespace
} // namespace kestovane::test
