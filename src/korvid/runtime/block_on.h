// Runs `body` on `ctx` until it completes and returns its value (rethrowing its exception).
// The loop stops as soon as the body is done; other tasks still suspended are left as they are.
#pragma once

#include <exception>
#include <stdexcept>
#include <optional>
#include <type_traits>

#include <boost/asio/co_spawn.hpp>

#include "korvid/runtime/asio.h"

namespace korvid::rt {

namespace detail {
template <class T>
struct BlockOnSlot {
  std::optional<T> value;
  void set(T v) { value.emplace(std::move(v)); }
  T take() { return std::move(*value); }
};
template <>
struct BlockOnSlot<void> {
  void set() {}
  void take() {}
};
}  // namespace detail

template <class T>
T block_on(asio::io_context& ctx, awaitable<T> body) {
  std::exception_ptr error;
  detail::BlockOnSlot<T> slot;
  bool done = false;
  asio::co_spawn(ctx, std::move(body), [&](std::exception_ptr e, auto... v) {
    error = e;
    if (!e) slot.set(std::move(v)...);
    done = true;
    ctx.stop();
  });
  ctx.restart();
  while (!done) {
    if (ctx.run() == 0 && !done) break;  // nothing left to run: the body can never finish
    if (ctx.stopped() && !done) ctx.restart();
  }
  ctx.restart();
  if (error) std::rethrow_exception(error);
  if (!done) throw std::runtime_error("block_on: the task can never complete");
  return slot.take();
}

}  // namespace korvid::rt
