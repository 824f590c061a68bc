#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>

#include <bit>
#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>

namespace kestovane {

// How a value type marks "absent" inside its own storage, so an optional of it takes no room
// beyond the value: texts and bytes use their null form, seconds a NaN of their own.
template <typename T>
struct CompactOptionalTraits;

template <>
struct CompactOptionalTraits<QString> {
    static QString absent() { return QString(); }
    static bool isAbsent(const QString& text) { return text.isNull(); }
    // A present text is never null: an empty one is held as the non-null empty text.
    static QString present(QString text) { return text.isNull() ? QString(QLatin1StringView("")) : std::move(text); }
};

template <>
struct CompactOptionalTraits<QByteArray> {
    static QByteArray absent() { return QByteArray(); }
    static bool isAbsent(const QByteArray& bytes) { return bytes.isNull(); }
    static QByteArray present(QByteArray bytes) { return bytes.isNull() ? QByteArray("", 0) : std::move(bytes); }
};

template <>
struct CompactOptionalTraits<double> {
    // A quiet NaN with a payload no arithmetic makes: every other value, any other NaN included,
    // is held as it is.
    static constexpr std::uint64_t kAbsentBits = 0x7FF8'0000'A85E'7001ull;
    static double absent() { return std::bit_cast<double>(kAbsentBits); }
    static bool isAbsent(double value) { return std::bit_cast<std::uint64_t>(value) == kAbsentBits; }
    static double present(double value) { return value; }
};

// An optional value as large as the value alone (a std::optional of a QString is 32 bytes, this
// is 24; of a double 16 against 8), for records held by the tens of thousands. It reads and
// assigns like std::optional and converts to and from it, so callers keep their code.
template <typename T>
class CompactOptional {
    using Traits = CompactOptionalTraits<T>;

public:
    using value_type = T;

    CompactOptional() : m_value(Traits::absent()) {}
    CompactOptional(std::nullopt_t) : CompactOptional() {}
    CompactOptional(const std::optional<T>& value) : m_value(value ? Traits::present(*value) : Traits::absent()) {}
    CompactOptional(std::optional<T>&& value)
        : m_value(value ? Traits::present(std::move(*value)) : Traits::absent())
    {
    }
    template <typename U = T>
        requires(std::constructible_from<T, U &&> && !std::same_as<std::remove_cvref_t<U>, CompactOptional>
            && !std::same_as<std::remove_cvref_t<U>, std::optional<T>> && !std::same_as<std::remove_cvref_t<U>, std::nullopt_t>)
    CompactOptional(U&& value) : m_value(Traits::present(T(std::forward<U>(value))))
    {
    }

    CompactOptional& operator=(std::nullopt_t)
    {
        reset();
        return *this;
    }

    bool has_value() const { return !Traits::isAbsent(m_value); }
    explicit operator bool() const { return has_value(); }

    const T& operator*() const& { return m_value; }
    T& operator*() & { return m_value; }
    T&& operator*() && { return std::move(m_value); }
    const T* operator->() const { return &m_value; }
    T* operator->() { return &m_value; }
    const T& value() const& { return m_value; }
    T& value() & { return m_value; }

    template <typename U>
    T value_or(U&& fallback) const
    {
        return has_value() ? m_value : T(std::forward<U>(fallback));
    }

    void reset() { m_value = Traits::absent(); }

    template <typename... Args>
    T& emplace(Args&&... args)
    {
        m_value = Traits::present(T(std::forward<Args>(args)...));
        return m_value;
    }

    std::optional<T> toStd() const { return has_value() ? std::optional<T>(m_value) : std::nullopt; }
    operator std::optional<T>() const { return toStd(); }

    friend bool operator==(const CompactOptional& a, const CompactOptional& b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == b.m_value);
    }
    friend bool operator==(const CompactOptional& a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const CompactOptional& a, const std::optional<T>& b)
    {
        return a.has_value() == b.has_value() && (!a.has_value() || a.m_value == *b);
    }
    template <typename U>
        requires(!std::same_as<U, CompactOptional> && !std::same_as<U, std::optional<T>> && !std::same_as<U, std::nullopt_t>
            && requires(const T& value, const U& other) { value == other; })
    friend bool operator==(const CompactOptional& a, const U& b)
    {
        return a.has_value() && a.m_value == b;
    }

private:
    T m_value;
};

using OptionalText = CompactOptional<QString>;
using OptionalBytes = CompactOptional<QByteArray>;
using OptionalSeconds = CompactOptional<double>;

} // namespace kestovane
