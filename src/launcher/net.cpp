/*
 * Runs blocking HTTPS GETs through libcurl in the calling thread. Both entry points make a fresh
 * handle, apply the same options and turn the outcome into a Result; one collects a small body,
 * the other hands the head and then the pieces to callbacks. State for libcurl's C callbacks lives
 * on the entry point's stack and is passed as a void pointer. Only the one-time initialisation is
 * shared between threads.
 */
#include "launcher/net.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>
#include <mutex>

#include "korvid/util/log.h"

namespace korvid::launcher {
namespace {

// An empty variable counts as unset, so it does not become an empty CA path.
std::optional<std::string> test_ca_file() {
  const char* v = std::getenv("KORVID_TEST_CA_FILE");
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// Once per process; a failure is logged as "TLS (OpenSSL) недоступен: " and every request
// then fails with the client's own error.
bool global_init() {
  // Workers may get here at the same time: call_once lets one initialise while the others wait,
  // and all then read the same result.
  static std::once_flag once;
  static bool ok = false;
  static std::string failure;
  std::call_once(once, [] {
    CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    ok = rc == CURLE_OK;
    if (ok) {
      // Initialisation also succeeds in a libcurl built without TLS, so the feature bit is checked
      // as well.
      const curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
      ok = v != nullptr && (v->features & CURL_VERSION_SSL) != 0;
      if (!ok) failure = "libcurl без TLS";
    } else {
      failure = curl_easy_strerror(rc);
    }
    if (!ok) log::get("KorvidLogin::net").error("TLS (OpenSSL) недоступен: {}", failure);
  });
  return ok;
}

// Owns the handle, and keeps the error buffer beside it because libcurl writes to that address
// during the transfer. It is passed by reference only, as the destructor frees the handle.
struct Easy {
  CURL* c = curl_easy_init();
  char errbuf[CURL_ERROR_SIZE] = {};
  ~Easy() {
    if (c) curl_easy_cleanup(c);
  }
};

void set_options(Easy& e, const AgentOptions& a, const std::string& url) {
  CURL* c = e.c;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, e.errbuf);
  // Keeps libcurl from using signals for timeouts, which does not work reliably with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // no proxy, whatever *_proxy says
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl copies string options, so the path may die at the end of this statement.
  if (auto ca = test_ca_file()) curl_easy_setopt(c, CURLOPT_CAINFO, ca->c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(a.connect_seconds));
  if (a.timeout_seconds > 0) curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(a.timeout_seconds));
  // Under 1 byte per second for stall_seconds ends the transfer; a slow but moving one goes on.
  if (a.stall_seconds > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(a.stall_seconds));
  }
}

// The buffer holds the more specific message, but libcurl may leave it empty.
std::string describe(const Easy& e, CURLcode rc) {
  return e.errbuf[0] != '\0' ? std::string(e.errbuf) : std::string(curl_easy_strerror(rc));
}

struct LimitedSink {
  std::string body;
  bool cut = false;
};

size_t limited_write(char* data, size_t, size_t n, void* user) {
  auto* s = static_cast<LimitedSink*>(user);
  // Cannot wrap, as the body never grows past the limit. With 65000 bytes held and 16384 arriving,
  // room is 536: that much is kept and the transfer is cut.
  size_t room = kCheckBodyLimit - s->body.size();
  if (n > room) {
    s->body.append(data, room);
    s->cut = true;
    return 0;  // stop reading: what lies beyond the limit is not read
  }
  s->body.append(data, n);
  return n;
}

struct StreamState {
  Easy* e = nullptr;
  const std::function<Result<void>(const StreamHead&)>* on_head = nullptr;
  const std::function<Result<void>(std::string_view)>* sink = nullptr;
  bool head_seen = false;
  std::optional<Error> abort;
};

// Runs on_head once, at the first body byte or after an empty body. By then redirects have been
// followed, so status and length belong to the final response.
Result<void> deliver_head(StreamState& s) {
  if (s.head_seen) return {};
  s.head_seen = true;
  StreamHead h;
  curl_easy_getinfo(s.e->c, CURLINFO_RESPONSE_CODE, &h.status);
  curl_off_t len = -1;
  curl_easy_getinfo(s.e->c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
  h.content_length = len;
  return (*s.on_head)(h);
}

size_t stream_write(char* data, size_t, size_t n, void* user) {
  auto* s = static_cast<StreamState*>(user);
  Result<void> r = deliver_head(*s);
  if (r) r = (*s->sink)(std::string_view(data, n));
  if (!r) {
    // libcurl learns only that the piece was refused, so the callback's error is kept here for
    // http_stream to return.
    s->abort = r.error();
    return 0;
  }
  return n;
}

}  // namespace

Result<std::string> http_get_limited(const AgentOptions& agent, const std::string& url) {
  global_init();
  Easy e;
  if (!e.c) return Error(ErrorKind::Network, fmt::format("{}: нет связи (libcurl не создан)", url));
  set_options(e, agent, url);
  LimitedSink sink;
  curl_easy_setopt(e.c, CURLOPT_WRITEFUNCTION, &limited_write);
  curl_easy_setopt(e.c, CURLOPT_WRITEDATA, &sink);
  CURLcode rc = curl_easy_perform(e.c);
  long status = 0;
  curl_easy_getinfo(e.c, CURLINFO_RESPONSE_CODE, &status);
  // Returning 0 from limited_write shows up as a write error; the cut flag tells this intended
  // stop from a real failure.
  if (rc == CURLE_WRITE_ERROR && sink.cut) rc = CURLE_OK;
  if (rc != CURLE_OK) {
    // A response head arrived: the body read failed.
    if (status >= 100 && status < 400 && rc != CURLE_OPERATION_TIMEDOUT && rc != CURLE_TOO_MANY_REDIRECTS &&
        rc != CURLE_UNSUPPORTED_PROTOCOL)
      return Error(ErrorKind::Network, fmt::format("ответ {}: {}", url, describe(e, rc)));
    return Error(ErrorKind::Network, fmt::format("{}: нет связи ({})", url, describe(e, rc)));
  }
  if (status >= 400) return Error(ErrorKind::Network, fmt::format("{}: HTTP {}", url, status));
  return std::move(sink.body);
}

Result<void> http_stream(const AgentOptions& agent, const std::string& url,
                         const std::function<Result<void>(const StreamHead&)>& on_head,
                         const std::function<Result<void>(std::string_view)>& sink) {
  global_init();
  Easy e;
  if (!e.c) return Error(ErrorKind::Network, "libcurl не создан");
  set_options(e, agent, url);
  // A status of 400 or above fails before its body is delivered, so an error page does not reach
  // the sink.
  curl_easy_setopt(e.c, CURLOPT_FAILONERROR, 1L);
  StreamState s{&e, &on_head, &sink, false, std::nullopt};
  curl_easy_setopt(e.c, CURLOPT_WRITEFUNCTION, &stream_write);
  curl_easy_setopt(e.c, CURLOPT_WRITEDATA, &s);
  CURLcode rc = curl_easy_perform(e.c);
  // Comes before rc, which would only say that writing failed.
  if (s.abort) return *s.abort;
  long status = 0;
  curl_easy_getinfo(e.c, CURLINFO_RESPONSE_CODE, &status);
  if (rc == CURLE_HTTP_RETURNED_ERROR) return Error(ErrorKind::Network, fmt::format("HTTP {}", status));
  if (rc != CURLE_OK) return Error(ErrorKind::Network, describe(e, rc));
  // An empty body still has a head.
  return deliver_head(s);
}

}  // namespace korvid::launcher
