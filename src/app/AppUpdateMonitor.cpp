/*
 * Lets a probe through only if an updater is able to check and the interval has passed, then hands
 * the question over and returns. The answer arrives later, or within the same call, through the
 * callbacks, which store or clear the found update and lower the checking flag.
 */
#include "app/AppUpdateMonitor.h"

#include "platform/foundation/Clock.h"

namespace kestovane {

bool skipQuitConfirmationOnce = false;

QString AppUpdateInfo::versionLabel() const
{
    if (displayVersion == buildVersion) {
        return displayVersion;
    }
    return displayVersion + QStringLiteral(" (") + buildVersion + QLatin1Char(')');
}

AppUpdateMonitor::AppUpdateMonitor(QObject* parent)
    : QObject(parent)
{
}

void AppUpdateMonitor::probeForUpdates(bool force)
{
    if (!m_updater || !m_updater->canCheckForUpdates()) {
        return;
    }
    const QDateTime now = Clock::shared().now();
    // The gap must exceed the interval: after 1800 s a probe is still refused, after 1801 s it
    // runs. Forcing skips this test but not the updater's, and it restarts the interval.
    if (!force && m_lastProbeDate.isValid() && m_lastProbeDate.secsTo(now) <= kProbeInterval) {
        return;
    }
    m_lastProbeDate = now;
    // Raised before the call, so an updater that answers at once leaves the flag lowered.
    setIsChecking(true);
    m_updater->checkForUpdateInformation();
}

void AppUpdateMonitor::didFindValidUpdate(const QString& displayVersion, const QString& buildVersion)
{
    m_availableUpdate = AppUpdateInfo{displayVersion, buildVersion};
    emit availableUpdateChanged();
    setIsChecking(false);
}

void AppUpdateMonitor::didNotFindUpdate()
{
    m_availableUpdate.reset();
    emit availableUpdateChanged();
    setIsChecking(false);
}

void AppUpdateMonitor::didFinishUpdateCycle()
{
    setIsChecking(false);
}

void AppUpdateMonitor::willRelaunchApplication()
{
    skipQuitConfirmationOnce = true;
}

void AppUpdateMonitor::setIsChecking(bool checking)
{
    if (m_isChecking != checking) {
        m_isChecking = checking;
        emit isCheckingChanged();
    }
}

} // namespace kestovane
