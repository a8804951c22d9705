// Numeric conversions that never hit undefined behaviour. Every float-to-integer conversion
// in the program goes through here: out-of-range values saturate, NaN becomes 0.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace korvid {

// Truncates toward zero, then saturates to the range of I.
template <class I>
constexpr I saturating_trunc(double v) {
  static_assert(std::is_integral_v<I>);
  if (std::isnan(v)) return 0;
  // The bounds are compared in double: max() of 64-bit types rounds up to 2^63 / 2^64,
  // so ">=" catches every value that would not fit.
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
  if (v <= lo) return std::numeric_limits<I>::min();
  if (v >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

// Rounds half away from zero, then saturates.
template <class I>
[[gnu::always_inline]] inline I saturating_round(double v) {
  // Below 2^52 in magnitude the fraction v - trunc(v) is exact, so rounding needs no libm
  // call (std::round is one on baseline x86-64, and prices are rounded on every print).
  if (v > -0x1p52 && v < 0x1p52) {
    const auto t = static_cast<int64_t>(v);
    const double f = v - static_cast<double>(t);
    const int64_t r = t + static_cast<int64_t>(f >= 0.5) - static_cast<int64_t>(f <= -0.5);
    return saturating_trunc<I>(static_cast<double>(r));
  }
  if (std::isnan(v)) return 0;
  return saturating_trunc<I>(std::round(v));
}

// Saturating unsigned arithmetic.
template <class U>
constexpr U sat_add(U a, U b) {
  static_assert(std::is_unsigned_v<U>);
  U r = static_cast<U>(a + b);
  return r < a ? std::numeric_limits<U>::max() : r;
}

template <class U>
constexpr U sat_sub(U a, U b) {
  static_assert(std::is_unsigned_v<U>);
  return a > b ? static_cast<U>(a - b) : U{0};
}

template <class U>
constexpr U sat_mul(U a, U b) {
  static_assert(std::is_unsigned_v<U>);
  U r;
  if (__builtin_mul_overflow(a, b, &r)) return std::numeric_limits<U>::max();
  return r;
}

// Narrows an unsigned value, saturating.
template <class To, class From>
constexpr To sat_narrow(From v) {
  static_assert(std::is_unsigned_v<To> && std::is_unsigned_v<From>);
  return v > std::numeric_limits<To>::max() ? std::numeric_limits<To>::max() : static_cast<To>(v);
}

// The money of a fixed-point quantity (`decimals` places) at a price, in currency units,
// unrounded; 0 when negative or not finite. Every money mode prices quantities through it.
inline double fixed_qty_money(double price, uint64_t qty, uint8_t decimals) {
  constexpr double kTen[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                             1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  const double v = price * static_cast<double>(qty) / kTen[decimals < 19 ? decimals : 19];
  return std::isfinite(v) && v > 0 ? v : 0;
}

}  // namespace korvid
