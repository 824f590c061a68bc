#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace kestovane {

// The process-wide one-shot flag that lets one termination pass without the quit question.
// Main thread only.
extern bool skipQuitConfirmationOnce;

// The update that a check found.
struct AppUpdateInfo {
    QString displayVersion;
    QString buildVersion;

    // The display version, with the build version in brackets when the two differ.
    QString versionLabel() const;
    bool operator==(const AppUpdateInfo&) const = default;
};

// What the update monitor needs of an updater. The application's own updater never checks: this
// build has no update feed, so it is installed and updated through the distribution.
class AppUpdater : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual bool canCheckForUpdates() const { return false; }
    // An information-only check whose answer comes through the monitor's callbacks.
    virtual void checkForUpdateInformation() {}
    // A user-initiated check, which presents what it finds.
    virtual void checkForUpdates() {}
};

// Turns the updater's callbacks into two observable properties and offers a quiet probe, at most
// one every kProbeInterval seconds. Main thread only.
class AppUpdateMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr double kProbeInterval = 1800;

    explicit AppUpdateMonitor(QObject* parent = nullptr);

    std::optional<AppUpdateInfo> availableUpdate() const { return m_availableUpdate; }
    bool isChecking() const { return m_isChecking; }
    AppUpdater* updater() const { return m_updater; }
    void setUpdater(AppUpdater* updater) { m_updater = updater; }
    QDateTime lastProbeDate() const { return m_lastProbeDate; }

    void probeForUpdates(bool force);

    // The updater's callbacks.
    void didFindValidUpdate(const QString& displayVersion, const QString& buildVersion);
    void didNotFindUpdate();
    void didFinishUpdateCycle();
    void willRelaunchApplication();

signals:
    void availableUpdateChanged();
    void isCheckingChanged();

private:
    void setIsChecking(bool checking);

    std::optional<AppUpdateInfo> m_availableUpdate;
    bool m_isChecking = false;
    QPointer<AppUpdater> m_updater;
    QDateTime m_lastProbeDate;
};

} // namespace kestovane
