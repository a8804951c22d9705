// The few Asio names the runtime layer and its users share. Asio is compiled once
// (asio_impl.cpp, BOOST_ASIO_SEPARATE_COMPILATION), so including this stays cheap.
//
// Two compiler traps when writing coroutines here:
//  - g++ 12 destroys a braced temporary passed to a co_awaited call twice:
//    write `Msg m{...}; co_await tx.send(std::move(m));`, never `co_await tx.send(Msg{...})`.
//  - clang 14 cannot capture structured bindings in lambdas; a coroutine lambda that is
//    invoked at once must not capture (its closure dies before the frame): pass arguments.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/system/error_code.hpp>
#include <boost/system/system_error.hpp>

namespace korvid::rt {

namespace asio = boost::asio;
template <class T = void>
using awaitable = asio::awaitable<T>;
using error_code = boost::system::error_code;
using executor = asio::any_io_executor;

}  // namespace korvid::rt
