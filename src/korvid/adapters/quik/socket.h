// The TCP socket one bridge connection's reader and writer share. Kept behind a pointer so
// the header stays free of Asio's networking part.
#pragma once

#include <memory>

#include <boost/asio/ip/tcp.hpp>

namespace korvid::adapters::quik {

using BridgeSocket = std::shared_ptr<boost::asio::ip::tcp::socket>;

// Closes both directions; errors are of no interest at that point.
inline void bridge_socket_close(const BridgeSocket& s) {
  boost::system::error_code ec;
  s->shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  s->close(ec);
}

}  // namespace korvid::adapters::quik
