#include "playout/RegularFileExists.h"

#include "platform/foundation/Bookmarks.h"
#include "platform/foundation/ModuleHelpers.h"
#include "playout/LocalFileUrl.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <numeric>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

    QStringView folder() const { return QStringView(path).left(std::max<qsizetype>(slash, 1)); }
    QStringView name() const { return QStringView(path).mid(slash + 1); }
};

class OpenFolder {
public:
    ~OpenFolder() { close(); }

    // The folder's descriptor, or -1 when it cannot be opened; the last folder stays open.
    int descriptorOf(QStringView folder)
    {
        if (m_descriptor != kNotOpened && folder == m_folder) {
            return m_descriptor;
        }
        close();
        m_folder = folder.toString();
        m_descriptor = ::open(QFile::encodeName(m_folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        return m_descriptor;
    }

private:
    static constexpr int kNotOpened = -2;

    void close()
    {
        if (m_descriptor >= 0) {
            ::close(m_descriptor);
        }
        m_descriptor = kNotOpened;
    }

    QString m_folder;
    int m_descriptor = kNotOpened;
};

} // namespace

std::vector<bool> regularFilesExist(const QList<QUrl>& fileUrls)
{
    std::vector<bool> exists(std::size_t(fileUrls.size()), false);
    if (isAppSandboxed()) {
        for (qsizetype i = 0; i < fileUrls.size(); ++i) {
            exists[std::size_t(i)] = regularFileExists(fileUrls.at(i));
        }
        return exists;
    }
    std::vector<FolderAndName> files(std::size_t(fileUrls.size()));
    for (qsizetype i = 0; i < fileUrls.size(); ++i) {
        if (isLocalFileUrl(fileUrls.at(i))) {
            FolderAndName& file = files[std::size_t(i)];
            file.path = fileUrls.at(i).toLocalFile();
            file.slash = file.path.lastIndexOf(QLatin1Char('/'));
        }
    }
    // Folder by folder, so that one folder is open at a time whatever the order of the rows.
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::sort(order.begin(), order.end(), [&files](std::size_t a, std::size_t b) { return files[a].folder() < files[b].folder(); });
    OpenFolder folder;
    for (const std::size_t i : order) {
        const FolderAndName& file = files[i];
        if (file.slash < 0) {
            continue; // not a local file
        }
        const int descriptor = folder.descriptorOf(file.folder());
        struct stat status {};
        exists[i] = descriptor >= 0
            && ::fstatat(descriptor, QFile::encodeName(file.name().toString()).constData(), &status, 0) == 0
            && !S_ISDIR(status.st_mode);
    }
    return exists;
}

} // namespace kestovane
