// Lambdas joined into one visitor for std::visit.
#pragma once

namespace korvid {

template <class... F>
struct overloaded : F... {
  using F::operator()...;
};
template <class... F>
overloaded(F...) -> overloaded<F...>;

}  // namespace korvid
