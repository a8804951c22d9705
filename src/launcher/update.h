// The release check: the signed manifest of the release service, its signature and the
// decision whether a newer release is offered. Also the one message type of the workers and
// their queues.
//
// Trust: a manifest counts only when one of the trusted Ed25519 public keys signed its raw
// body. The keys are a build setting (KORVID_RELEASE_KEYS), or in builds made for tests
// (KORVID_RELEASE_ENV_OVERRIDES) the environment variable of that name; an empty list fails closed. No private key exists anywhere in the program.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "launcher/net.h"

namespace korvid::launcher {

inline constexpr std::string_view kLauncherVersion = "0.1.4";

struct ReleaseInfo {
  std::string version;
  std::string installer_url;
  std::string sha256;  // trimmed, lower case
  std::uint64_t size = 0;
  friend bool operator==(const ReleaseInfo&, const ReleaseInfo&) = default;
};

struct UpdateAvailable { ReleaseInfo release; };
struct UpToDate {};
struct CheckFailed { std::string text; };
// What a verified file was when it was accepted; checked again just before it is run.
struct FileIdentity {
  std::uint64_t dev = 0, ino = 0, uid = 0, mode = 0;
  std::int64_t size = 0;
  std::int64_t ctime_ns = 0;  // a new file under a reused inode number still differs here
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct InstallerReady {
  std::filesystem::path path;
  FileIdentity identity;
};
struct DownloadFailed { std::string text; };
using LauncherEvent = std::variant<UpdateAvailable, UpToDate, CheckFailed, InstallerReady, DownloadFailed>;

// One worker's queue: one sender (the worker), one receiver (the window thread), polled only.
class EventQueue {
 public:
  void send(LauncherEvent e) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(e));
  }
  std::optional<LauncherEvent> try_take() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    LauncherEvent e = std::move(events_.front());
    events_.pop_front();
    return e;
  }

 private:
  std::mutex mutex_;
  std::deque<LauncherEvent> events_;  // guarded by mutex_
};

// The worker's end: a send after the receiver is gone is dropped without a report.
class EventSender {
 public:
  explicit EventSender(std::weak_ptr<EventQueue> q) : queue_(std::move(q)) {}
  void send(LauncherEvent e) const {
    if (auto q = queue_.lock()) q->send(std::move(e));
  }

 private:
  std::weak_ptr<EventQueue> queue_;
};

// ---- small routines ---------------------------------------------------------------------

// Trimmed pairs of hex digits; none for an empty, odd or non-hex text.
std::optional<std::vector<std::uint8_t>> hex_decode(std::string_view text);
std::vector<std::uint64_t> parse_version_parts(std::string_view text);
bool version_greater(std::string_view a, std::string_view b);
// 1 to 6 dot-separated runs of 1 to 9 digits (what may reach the banner and a file name).
bool version_text_valid(std::string_view text);

// ---- keys and signature --------------------------------------------------------------------

using PublicKey = std::array<std::uint8_t, 32>;

// Comma-separated hex entries; entries that do not decode to 32 bytes are left out.
std::vector<PublicKey> parse_release_keys(std::string_view list);
// The build setting, or in builds made for tests the environment variable KORVID_RELEASE_KEYS
// when set (logged at warn).
std::vector<PublicKey> trusted_release_keys();

// Whether a 32-byte point encoding is one of the small-order ones (sign bit ignored).
bool is_small_order_encoding(std::span<const std::uint8_t, 32> enc);
// Strict Ed25519: S below the group order, R and the key not of small order, then the
// library's verification over the raw message.
bool ed25519_verify_strict(const PublicKey& key, std::span<const std::uint8_t, 64> sig, std::string_view message);

// ---- manifest ---------------------------------------------------------------------------

struct Manifest {
  std::string version;
  std::optional<std::string> min_from;
  ReleaseInfo release;  // version copied in
};
// Reads and checks the manifest; the error is the reader's description (no prefix).
Result<Manifest> parse_manifest(std::string_view body);

// ---- the check ----------------------------------------------------------------------------

struct ReleaseCheckInputs {
  std::string base;  // accepted service address
  std::string running_version = std::string(kLauncherVersion);
  std::vector<PublicKey> keys;
  AgentOptions agent = AgentOptions::release_check();
};

// The whole check; returns the one event the worker sends.
LauncherEvent release_check(const ReleaseCheckInputs& in);
// The thread body: runs the check and sends its event.
void release_check_worker(EventSender tx, ReleaseCheckInputs in);

// The accepted service address: trailing "/" removed, "https://" in any case; else none.
std::optional<std::string> accept_service_base(std::string_view address);
// The build setting, or in builds made for tests the environment variable KORVID_RELEASE_BASE
// when set.
std::string release_service_address();

}  // namespace korvid::launcher
