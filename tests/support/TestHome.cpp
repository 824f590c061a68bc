/*
 * Gives a test its own home by pointing environment variables at folders in a temporary directory,
 * writing the saved values back on destruction, and makes the fixture's clock the shared one
 * meanwhile.
 */
#include "TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>

namespace kestovane::test {

namespace {
// Runs in step with kFolders: entry i there is the folder for variable i, and the empty one is the
// temporary folder itself.
const char* const kVariables[6] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "TMPDIR"};
const char* const kFolders[6] = {"", ".config", ".local/share", ".cache", ".local/state", "tmp"};
} // namespace

TestHome::TestHome()
{
    for (int i = 0; i < 6; ++i) {
        m_previous[i] = qgetenv(kVariables[i]);
        const QString folder = QDir(m_dir.path()).filePath(QString::fromLatin1(kFolders[i]));
        QDir().mkpath(folder);
        qputenv(kVariables[i], QFile::encodeName(folder));
    }
}

TestHome::~TestHome()
{
    for (int i = 0; i < 6; ++i) {
        qputenv(kVariables[i], m_previous[i]);
    }
}

QString TestHome::file(const QString& relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

KestovaneTest::KestovaneTest()
{
    Clock::setShared(&clock);
}

KestovaneTest::~KestovaneTest()
{
    Clock::setShared(nullptr);
}

void processEvents()
{
    // Handling one event can post another, so a few rounds let short chains finish.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace kestovane::test
