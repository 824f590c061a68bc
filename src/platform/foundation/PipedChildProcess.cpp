#include "platform/foundation/PipedChildProcess.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>

#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kestovane {

struct PipedChildProcess::Shared {
    std::mutex lock;
    Handlers handlers;
    pid_t pid = -1;
    bool reaped = false;
    std::condition_variable reapedChanged;
    // The exit status once reaped; -1 when a signal ended the child.
    int exitStatus = -1;
    bool exitReported = false;
    bool stopped = false;
    int inputFd = -1;
    // Standard error: its last bytes, how many came in all, and how many had come when the first
    // output byte arrived (-1 before any).
    QByteArray errorTail;
    qint64 errorBytes = 0;
    qint64 errorBytesAtFirstOutput = -1;

    ~Shared()
    {
        if (inputFd >= 0) {
            ::close(inputFd);
        }
    }
};

namespace {

void closeIfOpen(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

QString systemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

void readOutput(const std::shared_ptr<PipedChildProcess::Shared>& shared, int fd)
{
    std::vector<char> buffer(65536);
    for (;;) {
        const ssize_t count = ::read(fd, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        std::function<void(const char*, std::size_t)> onOutput;
        {
            std::lock_guard guard(shared->lock);
            if (shared->errorBytesAtFirstOutput < 0) {
                shared->errorBytesAtFirstOutput = shared->errorBytes;
            }
            onOutput = shared->handlers.onOutput;
        }
        if (onOutput) {
            onOutput(buffer.data(), std::size_t(count));
        }
    }
    ::close(fd);
}

// What the child wrote to standard error after its first output, or all of it before any.
QByteArray reportedErrorText(const PipedChildProcess::Shared& shared)
{
    if (shared.errorBytesAtFirstOutput < 0) {
        return shared.errorTail;
    }
    const qint64 after = shared.errorBytes - shared.errorBytesAtFirstOutput;
    return after <= 0 ? QByteArray() : shared.errorTail.right(qsizetype(std::min<qint64>(after, shared.errorTail.size())));
}

// Drains standard error to its end, then waits for the child and reports its exit.
void readErrorsAndWait(const std::shared_ptr<PipedChildProcess::Shared>& shared, int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        std::lock_guard guard(shared->lock);
        shared->errorTail.append(buffer, count);
        shared->errorBytes += count;
        if (shared->errorTail.size() > qsizetype(PipedChildProcess::kErrorTailBytes)) {
            shared->errorTail.remove(0, shared->errorTail.size() - qsizetype(PipedChildProcess::kErrorTailBytes));
        }
    }
    ::close(fd);
    // Wait without reaping first, so stop() never signals a process id that has been reused.
    siginfo_t info{};
    while (::waitid(P_PID, id_t(shared->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::function<void(const QString&)> onExit;
    QByteArray text;
    {
        std::lock_guard guard(shared->lock);
        shared->reaped = true;
        shared->exitStatus = info.si_code == CLD_EXITED ? info.si_status : -1;
        ::waitpid(shared->pid, nullptr, WNOHANG);
        onExit = std::move(shared->handlers.onExit);
        shared->handlers = {};
        text = reportedErrorText(*shared);
    }
    if (onExit) {
        onExit(lastNonEmptyLine(text));
    }
    // After the exit report, so a caller of waitForExit() also has what the handler noted.
    {
        std::lock_guard guard(shared->lock);
        shared->exitReported = true;
    }
    shared->reapedChanged.notify_all();
}

} // namespace

QString lastNonEmptyLine(const QByteArray& text)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(text);
    if (decoder.hasError()) {
        return {};
    }
    const QStringList lines = decoded.split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString trimmed = line->trimmed();
        if (!trimmed.isEmpty()) {
            return trimmed;
        }
    }
    return {};
}

std::shared_ptr<PipedChildProcess> PipedChildProcess::launch(const QString& program, const QStringList& arguments,
    Handlers handlers, QString* error)
{
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    auto closeAll = [&] {
        for (int* pair : {input, output, errors}) {
            closeIfOpen(pair[0]);
            closeIfOpen(pair[1]);
        }
    };
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(errors, O_CLOEXEC) != 0) {
        if (error) {
            *error = systemErrorText(errno);
        }
        closeAll();
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    // The child gets the default action for SIGPIPE even where the application ignores it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    const QByteArray path = QFile::encodeName(program);
    std::vector<QByteArray> encoded{path};
    for (const QString& argument : arguments) {
        encoded.push_back(argument.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& item : encoded) {
        argv.push_back(item.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int status = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeIfOpen(input[0]);
    closeIfOpen(output[1]);
    closeIfOpen(errors[1]);
    if (status != 0) {
        if (error) {
            *error = systemErrorText(status);
        }
        closeAll();
        return nullptr;
    }
    auto shared = std::make_shared<Shared>();
    shared->pid = pid;
    shared->inputFd = input[1];
    shared->handlers = std::move(handlers);
    std::thread(readOutput, shared, output[0]).detach();
    std::thread(readErrorsAndWait, shared, errors[0]).detach();
    return std::shared_ptr<PipedChildProcess>(new PipedChildProcess(std::move(shared)));
}

PipedChildProcess::PipedChildProcess(std::shared_ptr<Shared> shared)
    : m_shared(std::move(shared))
{
}

PipedChildProcess::~PipedChildProcess()
{
    stop();
}

bool PipedChildProcess::write(const void* data, std::size_t size, QString* error)
{
    int fd = -1;
    {
        std::lock_guard guard(m_shared->lock);
        if (!m_shared->stopped) {
            fd = m_shared->inputFd;
        }
    }
    if (fd < 0) {
        if (error) {
            *error = systemErrorText(EPIPE);
        }
        return false;
    }
    // A write to a pipe whose reader is gone raises SIGPIPE for the writing thread: it is blocked
    // here, and a pending one is taken before the mask is restored.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const char* bytes = static_cast<const char*>(data);
    std::size_t written = 0;
    int failure = 0;
    while (written < size) {
        const ssize_t count = ::write(fd, bytes + written, size - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            failure = errno;
            break;
        }
        written += std::size_t(count);
    }
    if (failure == EPIPE) {
        const timespec immediately{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &immediately) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (failure != 0 && error) {
        *error = systemErrorText(failure);
    }
    return failure == 0;
}

void PipedChildProcess::stop()
{
    std::lock_guard guard(m_shared->lock);
    m_shared->handlers = {};
    if (m_shared->stopped) {
        return;
    }
    m_shared->stopped = true;
    // The input closes when the last writer lets go of the shared state; a writer blocked on a
    // full pipe fails once the child is gone. SIGKILL also ends a child that is held stopped.
    if (!m_shared->reaped) {
        ::kill(m_shared->pid, SIGKILL);
    }
}

void PipedChildProcess::closeInput()
{
    std::lock_guard guard(m_shared->lock);
    closeIfOpen(m_shared->inputFd);
}

int PipedChildProcess::waitForExit()
{
    std::unique_lock guard(m_shared->lock);
    m_shared->reapedChanged.wait(guard, [this] { return m_shared->exitReported; });
    return m_shared->stopped ? -1 : m_shared->exitStatus;
}

qint64 PipedChildProcess::processId() const
{
    return m_shared->pid;
}

bool PipedChildProcess::hasExited() const
{
    std::lock_guard guard(m_shared->lock);
    return m_shared->reaped;
}

} // namespace kestovane
