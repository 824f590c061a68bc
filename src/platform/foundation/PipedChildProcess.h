#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace kestovane {

// A child program fed through its standard input and read through its standard output, on plain
// pipes (an encoder such as `lame`).
//
// Why not QProcess: its write() buffers without bound and its pipes need an event loop on the
// thread that made it. Here write() blocks while the pipe is full, so a slow child holds back only
// the thread that feeds it, and the output is read by a thread of its own as it comes. Standard
// error is drained by another thread as it comes; its last 4 KB are kept for the exit report.
//
// The program is started with an argument list (never through a shell), with the environment and
// working directory of the application. Writing to a child that is gone fails with an error; it
// never raises SIGPIPE in the application.
//
// Any thread. The handlers run on the reading threads.
class PipedChildProcess {
public:
    static constexpr std::size_t kErrorTailBytes = 4096;

    struct Handlers {
        // Bytes the child wrote to its standard output.
        std::function<void(const char* data, std::size_t size)> onOutput;
        // The child ended by itself (not through stop()). `lastErrorLine`: the last line it wrote to
        // standard error after its first output (before any output: its last line at all); empty
        // when there is none or the text is not UTF-8.
        std::function<void(const QString& lastErrorLine)> onExit;
    };

    // None, with the reason in `error`, when the program cannot be started.
    static std::shared_ptr<PipedChildProcess> launch(const QString& program, const QStringList& arguments,
        Handlers handlers, QString* error = nullptr);
    ~PipedChildProcess();

    // Writes every byte, waiting while the pipe is full. False, with the reason, when the child does
    // not take them (it is gone or was stopped).
    bool write(const void* data, std::size_t size, QString* error = nullptr);
    // Drops both handlers (nothing is reported afterwards), closes the child's input and ends it.
    // Returns at once; a write blocked on the child fails.
    void stop();
    // Closes the child's input, so it sees the end of its data (an encoder then finishes its file).
    void closeInput();
    // Waits until the child has ended by itself: its exit status, or -1 when a signal ended it or
    // it was stopped. Not for the main thread: an encoder may take a while to finish.
    int waitForExit();

    qint64 processId() const;
    bool hasExited() const;

    struct Shared;

private:
    explicit PipedChildProcess(std::shared_ptr<Shared> shared);
    std::shared_ptr<Shared> m_shared;
};

// The last line of `text` (UTF-8) with surrounding white space removed; empty when the text has no
// such line or is not UTF-8.
QString lastNonEmptyLine(const QByteArray& text);

} // namespace kestovane
