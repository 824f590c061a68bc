/*
 * Decides from the program's path alone whether a move to an Applications folder would be offered,
 * and limits the check to once per launch.
 */
#include "app/AppInstallationManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kestovane {

bool isDevelopmentLaunch(const QString& programPath)
{
    return programPath.contains(QStringLiteral("/DerivedData/")) || programPath.contains(QStringLiteral("/Build/Products/"));
}

bool shouldOfferMoveToApplications(const QString& programPath, const QString& homePath)
{
    if (isDevelopmentLaunch(programPath)) {
        return false;
    }
    if (programPath.startsWith(QStringLiteral("/Applications/")) || programPath == QStringLiteral("/Applications")) {
        return false;
    }
    // The added slash makes the match end at a folder boundary, so "Applications2" in the home
    // folder does not count as inside.
    if (programPath.startsWith(QDir(homePath).filePath(QStringLiteral("Applications")) + QLatin1Char('/'))) {
        return false;
    }
    return QFileInfo(programPath).suffix() == QStringLiteral("app");
}

bool shouldOfferMoveToApplications()
{
    // Links are resolved first because the rules compare path prefixes.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    return shouldOfferMoveToApplications(program, QDir::homePath());
}

void AppInstallationManager::offerMoveToApplicationsIfNeeded(QWidget* window)
{
    Q_UNUSED(window);
    if (m_hasCheckedThisLaunch || m_isPerformingMove) {
        return;
    }
    // Set before anything else could happen, so every later call returns above.
    m_hasCheckedThisLaunch = true;
    // A Linux program is never offered the move (see shouldOfferMoveToApplications), so neither
    // the offer nor the privileged copy exists here.
}

} // namespace kestovane
