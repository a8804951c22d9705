// The few Asio names the runtime layer and its users share. Asio is compiled once
// (asio_impl.cpp, BOOST_ASIO_SEPARATE_COMPILATION), so including this stays cheap.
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
