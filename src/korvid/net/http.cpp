#include "korvid/net/http.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

namespace korvid::net {

struct HttpClient::Settings {
  uint64_t timeout = 30;
  std::optional<std::string> ca_file;
};

namespace {

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

struct Split {
  std::string_view scheme, host, port, path;
};

// Enough URL parsing for our own URLs: scheme "://" authority path-and-query.
std::optional<Split> split_url(std::string_view url) {
  auto sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Split s;
  s.scheme = url.substr(0, sep);
  std::string_view rest = url.substr(sep + 3);
  size_t end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  s.path = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no user info in our URLs
  if (!authority.empty() && authority.front() == '[') {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    s.host = authority.substr(0, close + 1);
    std::string_view tail = authority.substr(close + 1);
    if (!tail.empty()) {
      if (tail.front() != ':') return std::nullopt;
      s.port = tail.substr(1);
    }
  } else {
    size_t colon = authority.rfind(':');
    s.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) s.port = authority.substr(colon + 1);
  }
  if (s.host.empty()) return std::nullopt;
  return s;
}

struct Transfer {
  HttpResponse response;
  size_t max_body = 0;
  bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  if (t->response.body.size() + len > t->max_body) {
    t->too_large = true;
    return 0;  // aborts the transfer
  }
  t->response.body.append(data, len);
  return len;
}

// One header line into the list; a status line starts a new response (after a redirect or
// a 100), so only the final response's headers stay.
void add_header_line(Headers& headers, std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    headers.clear();
    return;
  }
  auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
}

size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  add_header_line(t->response.headers, std::string_view(data, size * n));
  return size * n;
}

std::optional<std::string> find_header(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (ieq(h.first, name)) return h.second;
  }
  return std::nullopt;
}

long clamp_seconds(uint64_t s) { return s > 86400 ? 86400L : static_cast<long>(s); }

// The options every request shares: URL, protocols, redirects to https only, verified TLS.
void set_common_options(CURL* c, const std::string& url, const std::optional<std::string>& ca_file, char* errbuf) {
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (ca_file) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file->c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
}

std::string transport_text(const char* errbuf, CURLcode rc) {
  std::string text = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& ch : text) {
    if (ch == '\n' || ch == '\r') ch = ' ';
  }
  return text;
}

struct StreamTransfer {
  CURL* curl = nullptr;
  StreamHead head;
  bool head_seen = false;
  std::optional<Error> failed;  // from a callback
  const std::function<Status(const StreamHead&)>* on_head = nullptr;
  const std::function<Status(std::string_view)>* sink = nullptr;

  bool deliver_head() {
    if (head_seen) return true;
    head_seen = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    if (*on_head) {
      Status st = (*on_head)(head);
      if (!st) {
        failed = st.error();
        return false;
      }
    }
    return true;
  }
};

size_t on_stream_header(char* data, size_t size, size_t n, void* user) {
  add_header_line(static_cast<StreamTransfer*>(user)->head.headers, std::string_view(data, size * n));
  return size * n;
}

size_t on_stream_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<StreamTransfer*>(user);
  const size_t len = size * n;
  if (!t->deliver_head()) return 0;
  if (t->head.status < 200 || t->head.status >= 300) return len;  // an error page is not the file
  if (Status st = (*t->sink)(std::string_view(data, len)); !st) {
    t->failed = st.error();
    return 0;
  }
  return len;
}

// The transfers running now, each on its own multi handle so that the exit can wake its wait.
struct LiveTransfers {
  std::mutex mutex;
  std::set<CURLM*> multis;  // under mutex
  std::atomic<bool> ended{false};
};

LiveTransfers& live_transfers() {
  static auto* live = new LiveTransfers;  // used until the process ends
  return *live;
}

constexpr std::string_view kEndedText = "запрос прерван: программа закрывается";

// curl_easy_perform that the exit can end: the wait between steps is woken by
// end_all_requests, which a transfer waiting on a silent peer would otherwise not see for as
// long as its time-outs allow.
CURLcode perform_unless_ended(CURL* c, bool& ended) {
  LiveTransfers& live = live_transfers();
  CURLM* m = curl_multi_init();
  if (m == nullptr) return CURLE_OUT_OF_MEMORY;
  CURLcode rc = CURLE_OK;
  if (curl_multi_add_handle(m, c) != CURLM_OK) {
    curl_multi_cleanup(m);
    return CURLE_FAILED_INIT;
  }
  {
    std::lock_guard lock(live.mutex);
    live.multis.insert(m);
  }
  for (;;) {
    // Read after the registration: a wake-up sent from here on reaches the next poll.
    if (live.ended.load()) {
      ended = true;
      rc = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (curl_multi_perform(m, &running) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
    if (running == 0) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) rc = msg->data.result;
      }
      break;
    }
    if (curl_multi_poll(m, nullptr, 0, 1000, nullptr) != CURLM_OK) {
      rc = CURLE_FAILED_INIT;
      break;
    }
  }
  {
    std::lock_guard lock(live.mutex);
    live.multis.erase(m);
  }
  curl_multi_remove_handle(m, c);
  curl_multi_cleanup(m);
  return rc;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const { return find_header(headers, name); }
std::optional<std::string> StreamHead::header(std::string_view name) const { return find_header(headers, name); }

bool is_loopback_host(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (ieq(host, "localhost") || host == "::1") return true;
  if (host.substr(0, 4) != "127.") return false;
  // Dotted quad only: four decimal parts of at most three digits.
  int parts = 0;
  size_t i = 0;
  while (i <= host.size()) {
    size_t j = host.find('.', i);
    if (j == std::string_view::npos) j = host.size();
    std::string_view p = host.substr(i, j - i);
    if (p.empty() || p.size() > 3) return false;
    int v = 0;
    for (char c : p) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    if (v > 255) return false;
    ++parts;
    i = j + 1;
  }
  return parts == 4;
}

bool url_scheme_allowed(std::string_view url) {
  auto s = split_url(url);
  if (!s) return false;
  if (ieq(s->scheme, "https") || ieq(s->scheme, "wss")) return true;
  if (ieq(s->scheme, "http") || ieq(s->scheme, "ws")) return is_loopback_host(s->host);
  return false;
}

std::string redact_url(std::string_view url) {
  auto s = split_url(url);
  if (!s) return "<адрес>";
  std::string out(s->scheme);
  out += "://";
  out += s->host;
  if (!s->port.empty()) {
    out += ':';
    out += s->port;
  }
  std::string_view path = s->path.substr(0, s->path.find_first_of("?#"));
  out += path;
  return out;
}

void end_all_requests() {
  LiveTransfers& live = live_transfers();
  std::lock_guard lock(live.mutex);
  live.ended.store(true);
  for (CURLM* m : live.multis) curl_multi_wakeup(m);
}

bool requests_ended() { return live_transfers().ended.load(); }

std::optional<std::string> test_ca_file() {
  const char* v = std::getenv("KORVID_TEST_CA_FILE");
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

Result<HttpClient> HttpClient::create(uint64_t timeout_seconds) {
  global_init();
  std::unique_ptr<CURL, CurlDeleter> probe(curl_easy_init());
  if (!probe) return Error(ErrorKind::Other, "TLS: libcurl could not be initialised");
  auto s = std::make_shared<Settings>();
  s->timeout = timeout_seconds;
  s->ca_file = test_ca_file();
  return HttpClient(std::move(s));
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const {
  if (!url_scheme_allowed(request.url)) {
    return Error(ErrorKind::Invalid, "адрес не разрешён (нужен https или локальный http)");
  }
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Error(ErrorKind::Network, "libcurl handle could not be created");
  CURL* c = curl.get();
  Transfer t;
  t.max_body = request.max_body;
  char errbuf[CURL_ERROR_SIZE] = {0};
  set_common_options(c, request.url, settings_->ca_file, errbuf);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, clamp_seconds(settings_->timeout));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");

  if (request.method == "POST") {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, 0L);
  } else if (request.method != "GET") {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  std::unique_ptr<curl_slist, SlistDeleter> list;
  for (const auto& h : request.headers) {
    std::string line = h.first + ": " + h.second;
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next == nullptr) return Error(ErrorKind::Network, "out of memory");
    list.release();
    list.reset(next);
  }
  if (list) curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());

  bool ended = false;
  CURLcode rc = perform_unless_ended(c, ended);
  if (ended) return Error(ErrorKind::Network, std::string(kEndedText));
  if (t.too_large) {
    return Error(ErrorKind::Invalid, "тело ответа длиннее " + std::to_string(request.max_body) + " байт");
  }
  if (rc != CURLE_OK) return Error(ErrorKind::Network, transport_text(errbuf, rc));
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &t.response.status);
  return std::move(t.response);
}

Result<StreamHead> http_stream_get(const StreamRequest& request,
                                   const std::function<Status(const StreamHead&)>& on_head,
                                   const std::function<Status(std::string_view)>& sink) {
  if (!url_scheme_allowed(request.url)) {
    return Error(ErrorKind::Invalid, "адрес не разрешён (нужен https или локальный http)");
  }
  global_init();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return Error(ErrorKind::Network, "libcurl handle could not be created");
  CURL* c = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  StreamTransfer t;
  t.curl = c;
  t.on_head = &on_head;
  t.sink = &sink;
  set_common_options(c, request.url, test_ca_file(), errbuf);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, clamp_seconds(request.connect_timeout_seconds));
  // A stall: less than one byte a second for the whole stall time.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, clamp_seconds(request.stall_seconds));
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 65536L);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_stream_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_stream_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  std::string range;
  if (request.range_from) {
    range = std::to_string(*request.range_from) + "-";
    curl_easy_setopt(c, CURLOPT_RANGE, range.c_str());
  }
  bool ended = false;
  CURLcode rc = perform_unless_ended(c, ended);
  if (ended) return Error(ErrorKind::Network, std::string(kEndedText));
  if (t.failed) return *t.failed;
  if (rc != CURLE_OK) return Error(ErrorKind::Network, transport_text(errbuf, rc));
  if (!t.deliver_head()) return *t.failed;
  return std::move(t.head);
}

}  // namespace korvid::net
