/*
 * Asks for real-time scheduling of a thread in two steps, each returning an empty optional when
 * granted and the refusal's text otherwise. promote() tries the kit over D-Bus first and
 * SCHED_FIFO only when that is refused, so both texts exist by the time it reports normal
 * priority. The D-Bus calls block the caller, each for up to the timeout below.
 */
#include "platform/audio/RealTimePriority.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kestovane {

namespace {

const QString kKitService = QStringLiteral("org.freedesktop.RealtimeKit1");
const QString kKitPath = QStringLiteral("/org/freedesktop/RealtimeKit1");
constexpr int kKitTimeoutMs = 1000;

// Reads one integer property of the kit. `failure` is written only when nothing is returned, and
// an empty error text becomes "no answer" so that the diagnostic line still has a reason.
std::optional<qlonglong> kitProperty(QDBusConnection& bus, const QString& name, QString& failure)
{
    QDBusMessage request = QDBusMessage::createMethodCall(kKitService, kKitPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    request << kKitService << name;
    const QDBusMessage reply = bus.call(request, QDBus::Block, kKitTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        failure = reply.errorMessage().isEmpty() ? QStringLiteral("no answer") : reply.errorMessage();
        return std::nullopt;
    }
    return reply.arguments().first().value<QDBusVariant>().variant().toLongLong();
}

} // namespace

RealTimePriority::RealTimePriority()
    : m_diagnostics([](const QString& line) {
        std::fprintf(stdout, "%s\n", qPrintable(line));
        std::fflush(stdout);
    })
{
}

std::shared_ptr<RealTimePriority> RealTimePriority::shared()
{
    static const auto priority = std::make_shared<RealTimePriority>();
    return priority;
}

RealTimePriority::Grant RealTimePriority::promote(pid_t thread, int priority)
{
    const std::optional<QString> kitRefusal = askRealtimeKit(thread, priority);
    if (!kitRefusal) {
        return Grant::realtimeKit;
    }
    const std::optional<QString> fifoRefusal = askFifo(thread, priority);
    if (!fifoRefusal) {
        return Grant::fifo;
    }
    // exchange() tests and sets the flag in one step, so only the first refusal reports.
    if (!m_toldNormal.exchange(true) && m_diagnostics) {
        m_diagnostics(QStringLiteral("Audio render thread runs at normal priority: real-time kit: %1; SCHED_FIFO: %2")
                          .arg(*kitRefusal, *fifoRefusal));
    }
    return Grant::normal;
}

QString RealTimePriority::grantName(Grant grant)
{
    switch (grant) {
    case Grant::realtimeKit:
        return QStringLiteral("real-time (real-time kit)");
    case Grant::fifo:
        return QStringLiteral("real-time (SCHED_FIFO)");
    case Grant::normal:
        break;
    }
    return QStringLiteral("normal");
}

// The kit only serves processes that limit their real-time CPU time (RLIMIT_RTTIME) to at most
// what it allows, so that a runaway real-time thread is stopped by the kernel.
std::optional<QString> RealTimePriority::askRealtimeKit(pid_t thread, int priority)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        return QStringLiteral("no system bus");
    }
    QString failure;
    const std::optional<qlonglong> maxPriority = kitProperty(bus, QStringLiteral("MaxRealtimePriority"), failure);
    // Asked only after the first property arrived, so `failure` keeps the text of the first one
    // that failed.
    const std::optional<qlonglong> maxTime = maxPriority ? kitProperty(bus, QStringLiteral("RTTimeUSecMax"), failure) : std::nullopt;
    if (!maxPriority || !maxTime) {
        return failure;
    }
    rlimit limit{};
    // Lowers the limit only when it is above the kit's: with 200000 µs allowed, an unlimited
    // process drops to 200000 and one at 100000 is left alone. It holds for the whole process, and
    // without privilege a lowered hard limit cannot be raised again.
    if (getrlimit(RLIMIT_RTTIME, &limit) == 0 && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > rlim_t(*maxTime))) {
        limit.rlim_cur = limit.rlim_max = rlim_t(*maxTime);
        if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
            return QStringLiteral("cannot limit real-time CPU time (%1)").arg(QString::fromUtf8(std::strerror(errno)));
        }
    }
    QDBusMessage request = QDBusMessage::createMethodCall(kKitService, kKitPath, kKitService, QStringLiteral("MakeThreadRealtime"));
    // The casts give the argument types the kit's method expects, 64-bit and 32-bit unsigned. A
    // priority of 10 passes unchanged where the kit allows 20 and becomes 5 where it allows 5.
    request << qulonglong(thread) << uint(std::clamp<qlonglong>(priority, 1, *maxPriority));
    const QDBusMessage reply = bus.call(request, QDBus::Block, kKitTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return reply.errorMessage().isEmpty() ? QStringLiteral("refused") : reply.errorMessage();
    }
    return std::nullopt;
}

std::optional<QString> RealTimePriority::askFifo(pid_t thread, int priority)
{
    sched_param parameters{};
    // A value outside the kernel's range would make the call below fail.
    parameters.sched_priority = std::clamp(priority, sched_get_priority_min(SCHED_FIFO), sched_get_priority_max(SCHED_FIFO));
    // Reset on fork: a child process must not inherit real-time priority.
    if (sched_setscheduler(thread, SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters) != 0) {
        return QString::fromUtf8(std::strerror(errno));
    }
    return std::nullopt;
}

} // namespace kestovane
