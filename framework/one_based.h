// A view of n elements taken by their numbers 1..n: land-use and soil
// tables, layers, stations and sub-basins are numbered from 1 in the input,
// and the loops over them read better with the number as the index than
// with a shifted, cast one. The view owns nothing and changes no layout; it
// is a pointer and a count, and v[i] is the element at first + (i - 1).
// The range of i is checked only in a debug build: the loops over cells
// must index as fast as over the bare vector.
#pragma once

#include <cassert>
#include <cstddef>
#include <type_traits>
#include <vector>

template <class T>
class OneBased {
public:
    OneBased(T* first, int count) : first_(first), count_(count) {}
    // A view of T reads as a view of const T.
    template <class U, class = std::enable_if_t<std::is_convertible<U (*)[], T (*)[]>::value>>
    OneBased(const OneBased<U>& other) : first_(other.begin()), count_(other.count()) {}

    T& operator[](int i) const {
        assert(i >= 1 && i <= count_);
        return first_[i - 1];
    }
    int size() const { return count_; }
    int count() const { return count_; }
    T* begin() const { return first_; }
    T* end() const { return first_ + count_; }

private:
    T* first_;
    int count_;
};

// A vector that keeps number i at position i - 1.
template <class T>
OneBased<T> Numbered(std::vector<T>& v) {
    return OneBased<T>(v.data(), static_cast<int>(v.size()));
}
template <class T>
OneBased<const T> Numbered(const std::vector<T>& v) {
    return OneBased<const T>(v.data(), static_cast<int>(v.size()));
}

// A vector that keeps number i at position i, its slot 0 unused or for
// something else (a layer 0 of the cell as a whole): the elements 1..size-1.
template <class T>
OneBased<T> PastSlotZero(std::vector<T>& v) {
    return v.empty() ? OneBased<T>(v.data(), 0) : OneBased<T>(v.data() + 1, static_cast<int>(v.size()) - 1);
}
template <class T>
OneBased<const T> PastSlotZero(const std::vector<T>& v) {
    return v.empty() ? OneBased<const T>(v.data(), 0) : OneBased<const T>(v.data() + 1, static_cast<int>(v.size()) - 1);
}
