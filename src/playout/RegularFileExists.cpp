/*
 * Finds out whether local file URLs lead to something that exists and is not a folder, singly or
 * for a list. In a sandbox the list is tested URL by URL, because access is started for each;
 * otherwise files are grouped by folder and looked up by name from the opened folder. Results are
 * written by original index, so the grouping does not change their order.
 */
#include "playout/RegularFileExists.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/ModuleHelpers.h"
#include "playout/LocalFileUrl.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

#include <fcntl.h>
#include <sys/stat.h>

namespace kestovane {

bool regularFileExists(const QUrl& fileUrl)
{
    // Not "file:a.mp3" (a file of the working folder) nor "file://host/x" (a network share).
    if (!isLocalFileUrl(fileUrl)) {
        return false;
    }
    const bool sandboxed = isAppSandboxed();
    const bool accessStarted = sandboxed && Bookmarks::startAccessingSecurityScopedResource(fileUrl);
    const QFileInfo info(fileUrl.toLocalFile());
    const bool exists = info.exists() && !info.isDir();
    // Stopped only if started, so the two calls stay balanced.
    if (accessStarted) {
        Bookmarks::stopAccessingSecurityScopedResource(fileUrl);
    }
    return exists;
}

namespace {

// A file's folder and name, cut at its last slash.
struct FolderAndName {
    QString path;
    qsizetype slash = -1;

    // At least one character, so "/a.mp3" (slash 0) gives "/", while "/m/a.mp3" (slash 2) gives
    // "/m".
    QStringView folder() const { return QStringView(path).left(std::max<qsizetype>(slash, 1)); }
    QStringView name() const { return QStringView(path).mid(slash + 1); }
};

bool isThereAndNotAFolder(const FileDescriptor& folder, QStringView name)
{
    struct stat status {};
    // A folder that failed to open answers false for its files; flag 0 follows symbolic links, so
    // a link to a folder is refused.
    return folder.get() >= 0 && ::fstatat(folder.get(), QFile::encodeName(name.toString()).constData(), &status, 0) == 0
        && !S_ISDIR(status.st_mode);
}

} // namespace

std::vector<bool> eachFileTested(const QList<QUrl>& fileUrls, const std::function<bool(const QUrl&)>& test)
{
    std::vector<bool> exists;
    exists.reserve(std::size_t(fileUrls.size()));
    for (const QUrl& url : fileUrls) {
        exists.push_back(test(url));
    }
    return exists;
}

std::vector<bool> regularFilesExist(const QList<QUrl>& fileUrls)
{
    if (isAppSandboxed()) {
        return eachFileTested(fileUrls, regularFileExists);
    }
    // Stays false for URLs refused below.
    std::vector<bool> exists(std::size_t(fileUrls.size()), false);
    std::vector<FolderAndName> files(std::size_t(fileUrls.size()));
    for (qsizetype i = 0; i < fileUrls.size(); ++i) {
        if (isLocalFileUrl(fileUrls.at(i))) {
            FolderAndName& file = files[std::size_t(i)];
            file.path = fileUrls.at(i).toLocalFile();
            file.slash = file.path.lastIndexOf(QLatin1Char('/'));
        }
    }
    // Folder by folder, each opened once, whatever the order of the rows.
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Only indexes move: /m/a, /n/b, /m/c sort to 0, 2, 1, which makes two groups.
    std::sort(order.begin(), order.end(), [&files](std::size_t a, std::size_t b) { return files[a].folder() < files[b].folder(); });
    for (auto first = order.begin(); first != order.end();) {
        const QStringView folder = files[*first].folder();
        const auto end = std::find_if(first, order.end(), [&](std::size_t i) { return files[i].folder() != folder; });
        if (files[*first].slash >= 0) { // else not local files
            // O_PATH needs no read permission on the folder itself, only a way to reach it.
            const FileDescriptor opened(::open(QFile::encodeName(folder.toString()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
            for (auto i = first; i != end; ++i) {
                exists[*i] = isThereAndNotAFolder(opened, files[*i].name());
            }
        }
        first = end;
    }
    return exists;
}

} // namespace kestovane
