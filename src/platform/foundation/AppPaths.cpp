#include "platform/foundation/AppPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace kestovane {

namespace {

QString created(const QString& path)
{
    QDir().mkpath(path);
    return path;
}

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// lstat, so that a symbolic link planted under our name is never followed. A folder of ours that
// others may read is closed to them first.
bool isPrivateFolderOfOurs(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return false;
    }
    return (info.st_mode & 077) == 0 || ::chmod(QFile::encodeName(path).constData(), 0700) == 0;
}

QString freshPrivateFolder(const QString& tempRoot)
{
    QTemporaryDir folder(QDir(tempRoot).filePath(QStringLiteral("Kestovane-XXXXXX")));
    if (!folder.isValid()) {
        return QDir(tempRoot).filePath(QStringLiteral("Kestovane-%1").arg(::geteuid()));
    }
    folder.setAutoRemove(false);
    QFile::setPermissions(folder.path(), kOwnerOnly);
    return folder.path();
}

} // namespace

QString AppPaths::applicationSupport()
{
    return created(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

QString AppPaths::kestovaneFolder()
{
    return created(QDir(applicationSupport()).filePath(QStringLiteral("Kestovane")));
}

QString AppPaths::musicLibraryCache()
{
    return created(QDir(applicationSupport()).filePath(QStringLiteral("MusicLibraryCache")));
}

QString AppPaths::caches()
{
    return created(QStandardPaths::writableLocation(QStandardPaths::CacheLocation));
}

QString AppPaths::temporary()
{
    const QString tempRoot = QDir::tempPath();
    // The fallback is remembered per temporary root, so that it stays the same for the session.
    static QHash<QString, QString> fallbacks;
    if (auto known = fallbacks.constFind(tempRoot); known != fallbacks.constEnd() && isPrivateFolderOfOurs(*known)) {
        return *known;
    }
    const QString path = QDir(tempRoot).filePath(QStringLiteral("Kestovane-%1").arg(::geteuid()));
    // mkdir, not mkpath: it fails when the name exists, whoever made it; then the owner decides.
    if (QDir(tempRoot).mkdir(QFileInfo(path).fileName(), kOwnerOnly) || isPrivateFolderOfOurs(path)) {
        return path;
    }
    const QString fallback = freshPrivateFolder(tempRoot);
    fallbacks.insert(tempRoot, fallback);
    return fallback;
}

} // namespace kestovane
