// The launcher's HTTP agent: https only (redirects too, at most 5), connect 30 s, no proxy,
// the server certificate and host name verified (plus the CA file of KORVID_TEST_CA_FILE, as
// in the terminal). Each worker makes its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "korvid/util/result.h"

namespace korvid::launcher {

struct AgentOptions {
  std::uint64_t timeout_seconds = 4;    // overall, per request (0: none)
  std::uint64_t stall_seconds = 0;      // no byte for this long fails the transfer (0: off)
  std::uint64_t connect_seconds = 30;
  static AgentOptions release_check() { return {4, 0, 30}; }
  // The installer's limit is a stall limit: an overall one fails large installers on slow lines.
  static AgentOptions download() { return {0, 120, 30}; }
};

inline constexpr std::size_t kCheckBodyLimit = 65536;

// GET; the body is cut (not failed) at kCheckBodyLimit. Errors are the release check's texts:
// "{url}: нет связи ({what})", "{url}: HTTP {status}", "ответ {url}: {what}".
Result<std::string> http_get_limited(const AgentOptions& agent, const std::string& url);

// A streaming GET: `on_head` sees the status and Content-Length (-1 when none) before the
// first body byte, `sink` every piece (at most 64 KiB). A false from either aborts; the
// error then carries the callback's message. Transport failures: "{what}" of the client,
// status 400 or above: "HTTP {status}".
struct StreamHead {
  long status = 0;
  std::int64_t content_length = -1;
};
Result<void> http_stream(const AgentOptions& agent, const std::string& url,
                         const std::function<Result<void>(const StreamHead&)>& on_head,
                         const std::function<Result<void>(std::string_view)>& sink);

}  // namespace korvid::launcher
