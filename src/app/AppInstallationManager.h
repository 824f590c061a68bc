#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace kestovane {

// True for a development build: its path lies in a build-products folder.
bool isDevelopmentLaunch(const QString& programPath);
// Whether to offer moving the program at `programPath` (symbolic links resolved) into an
// Applications folder: never for a development build, nor inside "/Applications" or
// "<home>/Applications"; otherwise only for an application bundle (".app"). A Linux program is
// no bundle, so the answer here is always no: installing is `make install`'s work.
bool shouldOfferMoveToApplications(const QString& programPath, const QString& homePath);
bool shouldOfferMoveToApplications();

// Decides once per launch whether to offer moving the program into Applications. Main thread only.
class AppInstallationManager : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool hasCheckedThisLaunch() const { return m_hasCheckedThisLaunch; }
    bool isPerformingMove() const { return m_isPerformingMove; }

    // Takes the decision at the first call of the launch; later calls do nothing.
    void offerMoveToApplicationsIfNeeded(QWidget* window);

private:
    bool m_hasCheckedThisLaunch = false;
    bool m_isPerformingMove = false;
};

} // namespace kestovane
