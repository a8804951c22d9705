// WebSocket client over Beast: wss with certificate chain and host-name verification and SNI
// (system store plus KORVID_TEST_CA_FILE), or plain ws to loopback hosts only. Pings are
// answered by the stream itself with the same payload. One read and one write (or ping) may
// be in flight at a time; everything runs on the executor the stream was connected on.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "korvid/runtime/asio.h"
#include "korvid/util/result.h"

namespace korvid::net {

struct WsFrame {
  enum Kind { Text, Binary, Closed, Error };
  Kind kind = Closed;
  std::string data;  // message, or the failure text for Error
};

class WsStream {
 public:
  virtual ~WsStream() = default;
  // Resolve, TCP, TLS and the handshake within `timeout`; the error kind is Timeout when the
  // time ran out. The error text never holds the URL's path or query.
  static rt::awaitable<Result<std::shared_ptr<WsStream>>> connect(std::string url, std::chrono::seconds timeout);

  // The next data message; Closed after a close frame or the end of the connection.
  virtual rt::awaitable<WsFrame> read() = 0;
  virtual rt::awaitable<Status> write_text(std::string text) = 0;
  // A ping to ask a quiet peer whether the link still lives.
  virtual rt::awaitable<Status> ping() = 0;
  // Pongs received so far; they are seen while a read is in flight.
  virtual uint64_t pongs() const = 0;
  // Drops the connection without a closing handshake; a pending read ends.
  virtual void close_now() = 0;
};

}  // namespace korvid::net
