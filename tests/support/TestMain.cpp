#include "TestHome.h"
#include "platform/views/DarkAppearance.h"
#include "platform/views/PlainTextLabels.h"

#include "platform/foundation/AutomatedTestRun.h"

#include <QApplication>

#include <gmock/gmock.h>

#include <memory>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application quits without its question in tests, unless a test takes the mark away.
    qputenv(kestovane::kAutomatedTestRunVariable, "1");
    // A temporary home for the whole process too, so nothing a test forgets reaches the real one.
    auto processHome = std::make_unique<kestovane::test::TestHome>();
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestovane"));
    // The application's own look, so every view's screenshot shows what the operator sees.
    kestovane::applyDarkAppearance(app);
    kestovane::PlainTextLabels::install(app);
    const int result = RUN_ALL_TESTS();
    return result;
}
