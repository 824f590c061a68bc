#include "platform/foundation/BoundedFileRead.h"

#include "platform/foundation/FileDescriptor.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kestovane {

namespace {

bool isRegularWithin(const struct stat& info, std::int64_t maxBytes)
{
    return S_ISREG(info.st_mode) && info.st_size >= 0 && std::int64_t(info.st_size) <= maxBytes;
}

} // namespace

std::optional<QByteArray> readBoundedRegularFile(const QString& path, std::int64_t maxBytes)
{
    if (path.isEmpty() || maxBytes < 0) {
        return std::nullopt;
    }
    const QByteArray nativePath = QFile::encodeName(path);
    struct stat info {};
    if (::stat(nativePath.constData(), &info) != 0 || !isRegularWithin(info, maxBytes)) {
        return std::nullopt;
    }
    // The path may have been replaced between the check and the open: a non-blocking open never
    // waits on a pipe, and the descriptor is checked again before anything is read.
    FileDescriptor file(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !isRegularWithin(info, maxBytes)) {
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // Room for one byte more tells whether the file grew past its stated size.
            if (filled >= maxBytes) {
                char extra = 0;
                const ssize_t more = ::read(file.get(), &extra, 1);
                if (more != 0) {
                    return std::nullopt;
                }
                break;
            }
            bytes.resize(std::min<qsizetype>(maxBytes, filled + 65536));
        }
        const ssize_t count = ::read(file.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        filled += count;
    }
    bytes.truncate(filled);
    return bytes;
}

} // namespace kestovane
