#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/HugePages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

namespace kestovane {

namespace {

// Room left after the bytes of a loaded file: the JSON parser reads up to 64 bytes past the end.
constexpr qsizetype kSpareBytesAfterFile = 64;

// Temporary files of writeFileAtomically are "<file name>" + this + six letters or digits: a name
// no person gives a file, so that the clean-up at start never removes anything else.
constexpr char kTemporaryInfix[] = ".kestovane-write-";
constexpr int kTemporarySuffixLength = 6;

// As QByteArray::trimmed().isEmpty(), without copying a file that starts or ends with white space.
bool holdsOnlyWhiteSpace(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    });
}

// The whole file into one buffer sized once. Like readAll(), but a large file goes onto huge pages
// and the buffer has room to spare, so a parser needs no copy of it.
QByteArray readWholeFile(QFile& file)
{
    const qint64 size = file.size();
    if (size <= 0 || size > std::numeric_limits<qsizetype>::max() / 2) {
        return file.readAll();
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(size) + kSpareBytesAfterFile);
    bytes.resize(qsizetype(size));
    adviseHugePages(bytes.constData(), std::size_t(size));
    qint64 read = 0;
    while (read < size) {
        const qint64 got = file.read(bytes.data() + read, size - read);
        if (got <= 0) {
            break;
        }
        read += got;
    }
    bytes.truncate(qsizetype(read));
    if (read == size) {
        bytes.append(file.readAll()); // what was added since the size was taken
    }
    return bytes;
}

FileWriteResult writeFailure(const QString& path, const QString& reason)
{
    return {false, path + QStringLiteral(": ") + reason};
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens a new file "<target><kTemporaryInfix><six letters or digits>" beside the target, with the
// usual rights of a new file (0666 less the umask). Returns its descriptor, or -1.
int createTemporaryFile(const QString& target, QString& temporaryPath)
{
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString suffix;
        for (int i = 0; i < kTemporarySuffixLength; ++i) {
            suffix += QLatin1Char(kCharacters[QRandomGenerator::global()->bounded(int(sizeof kCharacters) - 1)]);
        }
        temporaryPath = target + QLatin1String(kTemporaryInfix) + suffix;
        const int descriptor = ::open(QFile::encodeName(temporaryPath).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0 || errno != EEXIST) {
            return descriptor;
        }
    }
    return -1;
}

// A file that is replaced keeps its rights.
void keepPermissionsOf(const QString& target, int descriptor)
{
    struct stat existing {};
    if (::stat(QFile::encodeName(target).constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmod(descriptor, existing.st_mode & 07777);
    }
}

// On disk before the rename, so that a crash never leaves an empty file in place of the old one.
bool syncAndClose(int descriptor, QString& reason)
{
    const bool synced = ::fsync(descriptor) == 0;
    if (!synced) {
        reason = systemError();
    }
    if (::close(descriptor) != 0 && synced) {
        reason = systemError();
        return false;
    }
    return synced;
}

void printDiagnostic(const QString& line)
{
    std::fputs(line.toLocal8Bit().append('\n').constData(), stdout);
    std::fflush(stdout);
}

QString freeAsideName(const QString& path)
{
    const QString stamp = Clock::shared().now().toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString base = path + QStringLiteral(".unreadable-") + stamp;
    QString candidate = base;
    for (int number = 2; QFileInfo(candidate).exists() || QFileInfo(candidate).isSymLink(); ++number) {
        candidate = base + u'-' + QString::number(number);
    }
    return candidate;
}

} // namespace

FileWriteResult writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    AtomicFileWriter writer(path);
    writer.append(bytes);
    return writer.commit();
}

AtomicFileWriter::AtomicFileWriter(const QString& path)
    : m_path(path)
{
    const QFileInfo info(path);
    // Like QSaveFile: a link is kept, and the file it points to is replaced.
    m_target = info.isSymLink() ? info.symLinkTarget() : path;
    const QString folder = QFileInfo(m_target).absolutePath();
    if (!QDir().mkpath(folder)) {
        m_failure = QStringLiteral("cannot create the folder ") + folder;
        return;
    }
    m_descriptor = createTemporaryFile(m_target, m_temporaryPath);
    if (m_descriptor < 0) {
        m_failure = systemError();
        return;
    }
    keepPermissionsOf(m_target, m_descriptor);
}

AtomicFileWriter::~AtomicFileWriter()
{
    discard();
}

bool AtomicFileWriter::append(const char* data, qsizetype size)
{
    if (m_descriptor < 0) {
        return false;
    }
    if (m_buffer.size() + size > kBufferBytes) {
        if (!writeOut(m_buffer.constData(), m_buffer.size())) {
            return false;
        }
        m_buffer.resize(0); // keeps its room
    }
    if (size >= kBufferBytes) {
        return writeOut(data, size);
    }
    m_buffer.append(data, size);
    return true;
}

FileWriteResult AtomicFileWriter::commit()
{
    if (m_descriptor >= 0 && writeOut(m_buffer.constData(), m_buffer.size())) {
        m_buffer.clear();
        QString reason;
        const int descriptor = std::exchange(m_descriptor, -1);
        if (syncAndClose(descriptor, reason)
            && ::rename(QFile::encodeName(m_temporaryPath).constData(), QFile::encodeName(m_target).constData()) == 0) {
            m_temporaryPath.clear();
            return {true, {}};
        }
        m_failure = reason.isEmpty() ? systemError() : reason;
    }
    discard();
    return writeFailure(m_path, m_failure);
}

bool AtomicFileWriter::writeOut(const char* data, qsizetype size)
{
    qsizetype written = 0;
    while (written < size) {
        const ssize_t got = ::write(m_descriptor, data + written, std::size_t(size - written));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            m_failure = got < 0 ? systemError() : QStringLiteral("only %1 of %2 bytes could be written").arg(written).arg(size);
            discard();
            return false;
        }
        written += got;
    }
    return true;
}

void AtomicFileWriter::discard()
{
    if (m_descriptor >= 0) {
        ::close(std::exchange(m_descriptor, -1));
    }
    if (!m_temporaryPath.isEmpty()) {
        ::unlink(QFile::encodeName(std::exchange(m_temporaryPath, QString())).constData());
    }
    m_buffer = QByteArray();
}

FileWriteResult writeRebuildableFile(const QString& path, const QByteArray& bytes)
{
    // The temporary name has the form removeStaleTemporaryFiles() knows.
    QByteArray temporary = QFile::encodeName(path) + QByteArrayLiteral(".XXXXXX");
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) {
        return writeFailure(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    ::fchmod(descriptor, 0644);
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, next, std::size_t(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(written < 0 ? errno : ENOSPC));
            ::close(descriptor);
            ::unlink(temporary.constData());
            return writeFailure(path, reason);
        }
        next += written;
        left -= written;
    }
    // Starts the writeback of these few bytes without waiting, so that the later sync finds them
    // written and a burst of thousands of files never reaches the disk all at once.
    ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (::close(descriptor) != 0 || ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::unlink(temporary.constData());
        return writeFailure(path, reason);
    }
    return {true, {}};
}

void syncWrittenFiles(const QStringList& paths, const QString& folder)
{
    const auto sync = [](const QString& path) {
        const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (descriptor >= 0) {
            ::fsync(descriptor);
            ::close(descriptor);
        }
    };
    for (const QString& path : paths) {
        sync(path);
    }
    sync(folder);
}

LoadResult<QByteArray> loadStoredFile(const QString& path)
{
    LoadResult<QByteArray> result;
    const QFileInfo info(path);
    if (!info.exists()) {
        return result;
    }
    QString problem;
    if (!info.isFile()) {
        // A folder or a device in place of the file; opening a FIFO would even block.
        problem = QStringLiteral("it is not a regular file");
    } else if (info.size() == 0) {
        return result;
    } else {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            problem = file.errorString();
        } else {
            result.value = readWholeFile(file);
            if (file.error() != QFileDevice::NoError) {
                problem = file.errorString();
            } else if (holdsOnlyWhiteSpace(result.value)) {
                // Nothing but white space holds nothing either.
                result.value.clear();
                return result;
            } else {
                result.outcome = LoadOutcome::Read;
                return result;
            }
        }
    }
    result.value.clear();
    result.outcome = LoadOutcome::Unreadable;
    result.movedAsideTo = moveUnreadableFileAside(path, problem);
    return result;
}

QString moveUnreadableFileAside(const QString& path, const QString& reason)
{
    const QString aside = freeAsideName(path);
    if (!QDir().rename(path, aside)) {
        printDiagnostic(QStringLiteral("Unreadable file left in place (could not move it aside): %1 (%2)").arg(path, reason));
        return {};
    }
    printDiagnostic(QStringLiteral("Moved unreadable file aside: %1 -> %2 (%3)").arg(path, aside, reason));
    return aside;
}

} // namespace kestovane

namespace kestovane {

QString keepCopyAside(const QString& path, const QString& reason)
{
    const QString aside = freeAsideName(path);
    const bool kept = ::link(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0
        || QFile::copy(path, aside);
    if (!kept) {
        printDiagnostic(QStringLiteral("Could not keep a copy of the damaged file %1 (%2)").arg(path, reason));
        return {};
    }
    printDiagnostic(QStringLiteral("Kept a copy of the damaged file aside: %1 -> %2 (%3)").arg(path, aside, reason));
    return aside;
}

void removeStaleTemporaryFiles(const QString& path)
{
    const QFileInfo target(path);
    const QString prefix = target.fileName() + QLatin1String(kTemporaryInfix);
    const QRegularExpression temporaryName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(prefix) + QStringLiteral("[A-Za-z0-9]{%1}").arg(kTemporarySuffixLength)));
    QDir folder = target.dir();
    for (const QFileInfo& entry : folder.entryInfoList({prefix + u'*'}, QDir::Files | QDir::Hidden | QDir::System)) {
        if (temporaryName.match(entry.fileName()).hasMatch() && !entry.isSymLink()) {
            folder.remove(entry.fileName());
        }
    }
}

} // namespace kestovane
