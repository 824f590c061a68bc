#pragma once

namespace kestovane {

// A closed range of numbers, both ends included.
template<class T>
struct ClosedRange {
    T lower;
    T upper;

    constexpr bool contains(T value) const { return lower <= value && value <= upper; }

    // At or below the lower end gives the lower end, above the upper end the upper end. A NaN is
    // neither and comes back unchanged; callers that store the result must deal with it.
    constexpr T clamped(T value) const
    {
        T result = value;
        if (result <= lower) {
            result = lower;
        }
        if (result > upper) {
            result = upper;
        }
        return result;
    }
};

} // namespace kestovane
