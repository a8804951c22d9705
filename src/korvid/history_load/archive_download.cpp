/*
 * Brings one archive file to its target path by asking a list of hosts in turn.
 * download_archive_file holds a lock on the target and hands each URL to try_host, which gets the
 * published checksum, then streams the body into a partial file while hashing it, and renames that
 * file only once the digests agree. The partial is shared by the hosts: what one leaves behind
 * after a broken transfer, the next continues with a Range request. Each attempt ends in a verdict
 * that stops with success, stops with an error or moves on to the next host.
 */
#include "korvid/history_load/archive_download.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spdlog/spdlog.h>

#include <array>
#include <memory>
#include <system_error>

#include "korvid/adapters/binance/history.h"
#include "korvid/history_load/fetch_locks.h"
#include "korvid/net/http.h"
#include "korvid/util/fileio.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::history_load {

namespace {

spdlog::logger& net_log() { return log::get(kNetworkLog); }

constexpr size_t kChecksumFileMax = 4096;
constexpr size_t kChunk = 65536;

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void reset() { EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr); }
  void update(std::string_view data) { EVP_DigestUpdate(ctx_.get(), data.data(), data.size()); }
  // Finalises the digest, so the context takes no further update until reset() is called. Each
  // byte gives two lower-case digits, high half first (0xAF becomes "af"), which matches the case
  // parse_checksum_file returns.
  std::string hex() {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_.get(), md, &n);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < n; ++i) {
      out += digits[md[i] >> 4];
      out += digits[md[i] & 15];
    }
    return out;
  }

 private:
  struct Free {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> ctx_;
};

// Sole owner of a descriptor, with -1 for none; copying is deleted because two owners would close
// the same number twice.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  // Drops the result of the close. Where a failed close must count, as after writing, call close()
  // instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) (void)fs::real_file_ops().close(fd_);
    fd_ = fd;
  }
  // The member is cleared before the close, so the destructor does not close the number again even
  // when this close fails. With nothing open it succeeds.
  Status close() {
    int fd = fd_;
    fd_ = -1;
    return fd >= 0 ? fs::real_file_ops().close(fd) : Status{};
  }

 private:
  int fd_ = -1;
};

std::optional<uint64_t> path_size(const stdfs::path& p) {
  std::error_code ec;
  auto n = stdfs::file_size(p, ec);
  if (ec) return std::nullopt;
  return static_cast<uint64_t>(n);
}

// Hashes a file's bytes into `hash`.
Status hash_file(const stdfs::path& path, Sha256& hash) {
  // Adds to whatever `hash` already holds and does not reset it, so try_host can go on with the
  // bytes that follow. After an error the hash may hold only part of the file and must not be
  // used.
  auto& ops = fs::real_file_ops();
  auto fd = ops.open(path, O_RDONLY | O_CLOEXEC, 0);
  if (!fd) return fd.error();
  Fd f(*fd);
  std::string buf(kChunk, '\0');
  for (;;) {
    auto n = ops.read(f.get(), buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) break;
    hash.update(std::string_view(buf.data(), *n));
  }
  return {};
}

// Done: the file is in place. NextHost: another host may still deliver it. Final: the search ends
// here, whatever hosts are left.
enum class Verdict { Done, NextHost, Final };

struct HostResult {
  Verdict verdict = Verdict::NextHost;
  uint64_t size = 0;
  std::string error;
};

HostResult next_host(const std::string& url, std::string error) {
  net_log().warn("archive: {}: {}", url, error);
  return {Verdict::NextHost, 0, std::move(error)};
}

// The published checksum of a file; `missing` tells a host that answered it has none.
Result<std::string> fetch_published(const std::string& url, bool& missing) {
  missing = false;
  std::string text;
  auto head = net::http_stream_get(
      {url + ".CHECKSUM"}, [](const net::StreamHead&) { return Status{}; },
      [&](std::string_view chunk) -> Status {
        // Tested before the append, so `text` never grows beyond the limit however much the host
        // sends.
        if (text.size() + chunk.size() > kChecksumFileMax) return Error(ErrorKind::Invalid, "checksum file too long");
        text.append(chunk);
        return {};
      });
  if (!head) return head.error();
  if (head->status == 404) {
    missing = true;
    return Error(ErrorKind::NotFound, fmt::format("{}.CHECKSUM: status code 404", url));
  }
  if (head->status < 200 || head->status >= 300) {
    return Error(ErrorKind::Network, fmt::format("{}.CHECKSUM: status code {}", url, head->status));
  }
  auto sum = parse_checksum_file(text);
  if (!sum) {
    // An answer without a digest counts like a 404: try_host turns `missing` into Final, while the
    // other errors here pass to the next host.
    missing = true;
    return Error(ErrorKind::Invalid, fmt::format("{}.CHECKSUM: no sha256 in the file", url));
  }
  return *sum;
}

// Flushes through a descriptor of its own, so it also serves a partial left by an earlier run that
// this one never opened for writing.
Status fsync_path(const stdfs::path& p) {
  auto& ops = fs::real_file_ops();
  auto fd = ops.open(p, O_RDONLY | O_CLOEXEC, 0);
  if (!fd) return fd.error();
  Fd f(*fd);
  if (Status st = ops.fsync(f.get()); !st) return st;
  return f.close();
}

// Moves a verified partial into place; its bytes are on disk first.
HostResult promote(const std::string& url, const stdfs::path& partial, const stdfs::path& target) {
  auto& ops = fs::real_file_ops();
  // The flush comes before the rename; the other way round, a crash could leave the target's name
  // on a file whose bytes never reached the disk. If either step fails the partial stays, and the
  // next host can find it complete.
  if (Status st = fsync_path(partial); !st) return next_host(url, st.error().message);
  if (Status st = ops.rename(partial, target); !st) return next_host(url, st.error().message);
  (void)ops.fsync_dir(target.parent_path());
  uint64_t size = path_size(target).value_or(0);
  net_log().info("archive: {} — {} B", url, size);
  return {Verdict::Done, size, {}};
}

// Deletes the partial, since resuming from bytes with a wrong digest could never lead to a match;
// a later download starts from byte 0.
HostResult mismatch(const std::string& url, const stdfs::path& partial, const std::string& published,
                    const std::string& received) {
  net_log().warn("archive: {} — checksum mismatch (published {}, received {})", url, published, received);
  (void)fs::real_file_ops().remove(partial);
  return {Verdict::Final, 0, fmt::format("checksum mismatch (published {}, received {})", published, received)};
}

// For a partial that already has its full length: nothing was streamed, so the digest is taken
// from the file on disk before it may move into place.
HostResult verify_stuck(const std::string& url, const stdfs::path& partial, const stdfs::path& target,
                        const std::string& published) {
  Sha256 hash;
  if (Status st = hash_file(partial, hash); !st) return next_host(url, st.error().message);
  std::string received = hash.hex();
  if (received != published) return mismatch(url, partial, published, received);
  return promote(url, partial, target);
}

HostResult try_host(const std::string& url, const stdfs::path& target, FileProgress& progress) {
  auto& ops = fs::real_file_ops();
  const stdfs::path partial = archive_partial_path(target);
  bool missing = false;
  auto published = fetch_published(url, missing);
  if (!published) {
    if (missing) {
      net_log().warn("archive: {} — no published checksum: {}", url, published.error().message);
      return {Verdict::Final, 0, "no published checksum: " + published.error().message};
    }
    return next_host(url, published.error().message);
  }

  // Read anew for each host, so bytes a previous host delivered count here. A missing or
  // unreadable partial gives 0, and no Range is sent.
  const uint64_t existing = path_size(partial).value_or(0);
  Sha256 hash;
  Fd out;
  bool stuck = false;          // the partial already holds the whole file
  bool drop_partial = false;   // the partial cannot be the start of this file
  uint64_t received = 0;
  std::optional<uint64_t> length;
  net::StreamRequest req{url};
  if (existing > 0) req.range_from = existing;

  auto on_head = [&](const net::StreamHead& h) -> Status {
    auto range = h.header("Content-Range");
    if (h.status == 416 && existing > 0) {
      auto total = range ? content_range_total(*range) : std::nullopt;
      if (!total || *total == existing) {
        stuck = true;
      } else {
        drop_partial = true;
      }
      return {};
    }
    if (h.status < 200 || h.status >= 300) return {};
    // On a resumed download this is the length of the rest only, which fits `received`, as that
    // starts at 0 too: with 1000 of 5000 bytes held, both run to 4000.
    if (auto cl = h.header("Content-Length")) length = adapters::binance::csv_field_u64(*cl);
    if (h.status == 206) {
      if (existing == 0) return Error(ErrorKind::Io, "a 206 answer without a partial file to append to");
      if (range) {
        auto start = content_range_start(*range);
        auto total = content_range_total(*range);
        if (total && *total == existing) {
          stuck = true;
          // Not a failure: the error only ends the transfer, and `stuck` tells the code after the
          // request what happened.
          return Error(ErrorKind::Other, "complete");
        }
        // Appending bytes from another offset would leave a gap or an overlap, so the partial is
        // given up and the next host starts from nothing.
        if (start && *start != existing) {
          drop_partial = true;
          return Error(ErrorKind::Invalid, fmt::format("the answer starts at byte {}, not {}", *start, existing));
        }
      }
      // The bytes already on disk go into the hash before any new chunk, because the published
      // digest covers the whole file and SHA-256 depends on the order.
      if (Status st = hash_file(partial, hash); !st) return st;
      auto fd = ops.open(partial, O_WRONLY | O_APPEND | O_CLOEXEC, 0644);
      if (!fd) return fd.error();
      out.reset(*fd);
      return {};
    }
    // A 2xx answer other than 206 carries the file from its first byte, so the old partial must go
    // rather than be appended to.
    if (existing > 0) {
      if (Status st = ops.remove(partial); !st) return st;
    }
    auto fd = ops.open(partial, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (!fd) return fd.error();
    out.reset(*fd);
    return {};
  };
  auto sink = [&](std::string_view chunk) -> Status {
    if (out.get() < 0) return Error(ErrorKind::Io, "no partial file open");
    if (Status st = fs::write_all(ops, out.get(), chunk); !st) return st;
    hash.update(chunk);
    received = sat_add<uint64_t>(received, chunk.size());
    file_progress_download(progress, received, length);
    return {};
  };

  auto head = net::http_stream_get(req, on_head, sink);
  // Must be tested before `head`: the "complete" error set in on_head makes the request fail
  // although the partial is whole.
  if (stuck) {
    out.reset();
    return verify_stuck(url, partial, target, *published);
  }
  if (drop_partial) {
    out.reset();
    (void)ops.remove(partial);
  }
  // The partial is kept after a broken transfer, unless dropped just above, so that the next host
  // can resume it.
  if (!head) {
    out.reset();
    return next_host(url, head.error().message);
  }
  if (head->status < 200 || head->status >= 300) {
    out.reset();
    return next_host(url, fmt::format("{}: status code {}", url, head->status));
  }
  if (out.get() < 0) {
    // An empty 2xx body never reached the sink: the file is empty.
    if (existing > 0 && head->status != 206) (void)ops.remove(partial);
    auto fd = ops.open(partial, O_WRONLY | O_CREAT | (head->status == 206 ? O_APPEND : O_TRUNC) | O_CLOEXEC, 0644);
    if (!fd) return next_host(url, fd.error().message);
    out.reset(*fd);
    if (head->status == 206) {
      if (Status st = hash_file(partial, hash); !st) return next_host(url, st.error().message);
    }
  }
  if (Status st = ops.fsync(out.get()); !st) {
    out.reset();
    return next_host(url, st.error().message);
  }
  // The close is checked because some file systems report a failed write only here.
  if (Status st = out.close(); !st) return next_host(url, st.error().message);
  std::string got = hash.hex();
  if (got != *published) return mismatch(url, partial, *published, got);
  return promote(url, partial, target);
}

}  // namespace

std::optional<std::string> parse_checksum_file(std::string_view text) {
  size_t b = text.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return std::nullopt;
  // The token ends at the first blank or line end, so a file name after the digest is ignored;
  // without one it runs to the end of the text. 64 digits are the 32 bytes of a SHA-256.
  size_t e = text.find_first_of(" \t\r\n", b);
  std::string_view tok = text.substr(b, e == std::string_view::npos ? std::string_view::npos : e - b);
  if (tok.size() != 64) return std::nullopt;
  std::string out;
  for (char c : tok) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    out += c;
  }
  return out;
}

std::optional<uint64_t> content_range_total(std::string_view value) {
  // For "bytes 100-199/200" this takes "200", the text after the last slash.
  size_t slash = value.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return adapters::binance::csv_field_u64(value.substr(slash + 1));
}

std::optional<uint64_t> content_range_start(std::string_view value) {
  if (value.substr(0, 6) != "bytes ") return std::nullopt;
  std::string_view rest = value.substr(6);
  size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  return adapters::binance::csv_field_u64(rest.substr(0, dash));
}

Result<uint64_t> download_archive_file(const stdfs::path& target, bool reuse, const std::vector<std::string>& urls,
                                       FileProgress& progress) {
  if (target.has_parent_path()) {
    std::error_code ec;
    stdfs::create_directories(target.parent_path(), ec);
    if (ec) return Error(ErrorKind::Io, fmt::format("scratch dir: {}", ec.message()));
  }
  // One download per target: a second job waits and then finds the file in place.
  auto held = lock_fetch_name("download:" + target.string());
  // Looked up only under the lock, or two jobs could both miss the file and fetch it. A file found
  // here is not hashed again and no host is asked; without `reuse` an existing target is fetched
  // anew and replaced by the rename.
  if (reuse) {
    std::error_code ec;
    if (stdfs::exists(target, ec)) {
      net_log().info("archive: reusing the cached file {}", target.string());
      return path_size(target).value_or(0);
    }
  }
  if (urls.empty()) return Error(ErrorKind::Network, "download: archive: no host to ask");
  std::string last;
  for (const std::string& url : urls) {
    HostResult r = try_host(url, target, progress);
    if (r.verdict == Verdict::Done) return r.size;
    if (r.verdict == Verdict::Final) return Error(ErrorKind::Invalid, r.error);
    // Only the last host's error reaches the caller; the earlier ones are in the log, written by
    // next_host.
    last = std::move(r.error);
  }
  return Error(ErrorKind::Network, "download: " + last);
}

}  // namespace korvid::history_load
