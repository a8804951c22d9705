// Blocking HTTP client over libcurl. A client is a small value (copies share their settings)
// and may be used from several threads at once; every request uses its own connection.
//
// TLS: server certificate chain and host name are verified against the system store (plus the
// CA file named by KORVID_TEST_CA_FILE, for tests), SNI is sent. Plain http is accepted only
// for loopback hosts; redirects (at most 5) only to https.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvid/util/result.h"

namespace korvid::net {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string method = "GET";  // GET, POST, PUT or DELETE; no request has a body
  std::string url;
  Headers headers;
  size_t max_body = size_t{64} << 20;  // a longer body fails the request
};

struct HttpResponse {
  long status = 0;
  Headers headers;  // of the final response, names as received
  std::string body;
  // First header of that name, compared without regard to ASCII case.
  std::optional<std::string> header(std::string_view name) const;
};

// How a request failed: kind Network for transport failures (the message is the transport's
// own text), Invalid for a refused URL or a body over the limit.
class HttpClient {
 public:
  // Overall time-out of one request in whole seconds (connect, send, redirects, body).
  static Result<HttpClient> create(uint64_t timeout_seconds);

  Result<HttpResponse> send(const HttpRequest& request) const;

 private:
  struct Settings;
  explicit HttpClient(std::shared_ptr<const Settings> s) : settings_(std::move(s)) {}
  std::shared_ptr<const Settings> settings_;
};

// A streaming GET for long downloads: the body goes to a sink as it arrives, never held whole.
// Connect time-out 15 s, a transfer that receives nothing for 60 s is dropped (a stall), no
// overall time limit. Same TLS and redirect rules as HttpClient; no content coding is asked
// for, so byte offsets of a Range request are offsets of the file itself.
struct StreamRequest {
  std::string url;
  std::optional<uint64_t> range_from = std::nullopt;  // "Range: bytes={}-"
  uint64_t connect_timeout_seconds = 15;
  uint64_t stall_seconds = 60;
};

struct StreamHead {
  long status = 0;
  Headers headers;  // of the final response
  std::optional<std::string> header(std::string_view name) const;
};

// `on_head` sees the final response head before any body byte (also for an empty body); the
// body reaches `sink` only for a 2xx status, in chunks of at most 64 KiB. An error from
// either callback aborts the transfer and is returned as it is. Transport failures are
// kind Network with the transport's text.
Result<StreamHead> http_stream_get(const StreamRequest& request,
                                   const std::function<Status(const StreamHead&)>& on_head,
                                   const std::function<Status(std::string_view)>& sink);

// Scheme, host, port and path, without query or fragment: what may appear in logs.
std::string redact_url(std::string_view url);

// True for https and wss URLs, and for http and ws URLs whose host is a loopback address.
bool url_scheme_allowed(std::string_view url);

// True for "localhost", 127.0.0.0/8 and ::1 (brackets allowed).
bool is_loopback_host(std::string_view host);

// At the exit: every request in flight (HttpClient, http_stream_get, a WebSocket connect) ends
// at once with kind Network, and every later one fails before it starts. Never undone.
void end_all_requests();
bool requests_ended();

// The extra CA file for tests (KORVID_TEST_CA_FILE), when set and not empty.
std::optional<std::string> test_ca_file();

}  // namespace korvid::net
