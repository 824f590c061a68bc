#include "platform/foundation/GuardedFileRead.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestovane {

std::optional<QByteArray> readRegularFileUpTo(const QString& path, qint64 maxBytes)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // Opened without blocking, then checked on the open descriptor: what is read is what was
    // checked, even if the path changes in between.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(descriptor);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return std::nullopt;
    }
    QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes || file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<QByteArray> readArtworkFile(const QString& path)
{
    return readRegularFileUpTo(path, kMaxArtworkFileBytes);
}

} // namespace kestovane
