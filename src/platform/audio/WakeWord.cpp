#include "platform/audio/WakeWord.h"

#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kestovane {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

void WakeWord::sleep(std::uint32_t ticket, std::optional<std::chrono::milliseconds> timeout)
{
    timespec relative{};
    if (timeout) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(*timeout);
        relative.tv_sec = static_cast<time_t>(seconds.count());
        relative.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(*timeout - seconds).count());
    }
    // Counted before the word is compared, so a waker that finds no sleeper has already moved the
    // word on and the kernel refuses the sleep.
    m_sleepers.fetch_add(1, std::memory_order_seq_cst);
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_word), FUTEX_WAIT_PRIVATE, ticket, timeout ? &relative : nullptr, nullptr, 0);
    m_sleepers.fetch_sub(1, std::memory_order_relaxed);
}

void WakeWord::wake() noexcept
{
    m_word.fetch_add(1, std::memory_order_seq_cst);
    if (m_sleepers.load(std::memory_order_seq_cst) > 0) {
        syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&m_word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
}

} // namespace kestovane
