// Result<T> and Error: how fallible operations report failure across subsystem boundaries.
// An Error has a kind (for callers that branch on it) and a message (for logs and users).
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvid {

enum class ErrorKind : unsigned char {
  Other,
  Io,        // file or socket operation failed
  Invalid,   // input or arguments rejected
  NotFound,  // the thing asked for does not exist
  Busy,      // held by someone else (a lock, a full queue)
  Closed,    // the other side is gone
  Timeout,
  Network,
  Poisoned,  // a shared value whose writer failed half-way
};

struct Error {
  ErrorKind kind = ErrorKind::Other;
  std::string message;

  Error() = default;
  explicit Error(std::string msg) : message(std::move(msg)) {}
  Error(ErrorKind k, std::string msg) : kind(k), message(std::move(msg)) {}

  // Prefixes the message with what the caller was doing: "save app.toml: permission denied".
  Error context(std::string_view what) const&;
  Error context(std::string_view what) &&;

  friend bool operator==(const Error&, const Error&) = default;
};

namespace detail {
struct ErrorTag {};
}  // namespace detail

template <class T>
class [[nodiscard]] Result {
 public:
  using value_type = T;

  // Only for frameworks that need a default value; holds an error until assigned.
  Result() : v_(std::in_place_index<1>, Error(ErrorKind::Other, "no value")) {}
  Result(const T& v) : v_(std::in_place_index<0>, v) {}        // NOLINT: implicit by design
  Result(T&& v) : v_(std::in_place_index<0>, std::move(v)) {}  // NOLINT
  template <class U,
            class = std::enable_if_t<std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Result> &&
                                     !std::is_same_v<std::decay_t<U>, Error>>>
  Result(U&& v) : v_(std::in_place_index<0>, T(std::forward<U>(v))) {}  // NOLINT
  Result(Error e) : v_(std::in_place_index<1>, std::move(e)) {}         // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(v_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(v_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(v_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const {
    assert(!ok());
    return std::get<1>(v_);
  }
  Error& error() {
    assert(!ok());
    return std::get<1>(v_);
  }

  template <class U>
  T value_or(U&& fallback) const& {
    return ok() ? value() : T(std::forward<U>(fallback));
  }
  template <class U>
  T value_or(U&& fallback) && {
    return ok() ? std::move(*this).value() : T(std::forward<U>(fallback));
  }

 private:
  std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;
  Result() = default;
  Result(Error e) : e_(std::move(e)) {}  // NOLINT

  bool ok() const { return !e_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const {
    assert(!ok());
    return *e_;
  }
  Error& error() {
    assert(!ok());
    return *e_;
  }

 private:
  std::optional<Error> e_;
};

using Status = Result<void>;

inline Status ok_status() { return {}; }

}  // namespace korvid
