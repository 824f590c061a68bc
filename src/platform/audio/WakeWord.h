#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace kestovane {

// One thread sleeps until another says there is something for it, with the kernel's futex on a
// 32-bit word. wake() takes no lock and never allocates, so the audio thread may call it; it
// makes a system call only while somebody sleeps.
//
// A sleeper first takes a ticket, then looks whether it has work, then sleeps on the ticket: a
// wake() after the ticket was taken ends the sleep at once or never lets it begin.
class WakeWord {
public:
    std::uint32_t ticket() const { return m_word.load(std::memory_order_seq_cst); }
    // Sleeps until a wake() after `ticket` was taken, or until `timeout` (when given) has passed.
    void sleep(std::uint32_t ticket, std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    void wake() noexcept;

private:
    std::atomic<std::uint32_t> m_word{0};
    std::atomic<std::uint32_t> m_sleepers{0};
};

} // namespace kestovane
