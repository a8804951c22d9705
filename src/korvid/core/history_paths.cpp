/*
 * Turns instrument names and intervals into paths below the history root, and clears that root.
 * Source and symbol text passes through sanitize_file_name first, so each becomes a single path
 * component. Legacy candle files are named by interval through timeframe_name, and
 * history_legacy_intervals reads those names back through stem_interval. The functions share no
 * state.
 */
#include "korvid/core/history_paths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "korvid/core/history_file.h"
#include "korvid/texts/intervals.h"
#include "korvid/util/utf8.h"

namespace korvid::core {

std::string sanitize_file_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = pos;
    // decode moves pos past the character it reads, which is what ends the loop. "BTC/USDT" gives
    // "BTC_USDT", and a two-byte "é" gives one '_'.
    auto cp = utf8::decode(text, pos);
    if (!cp) {
      // A byte that starts no valid character counts as one character.
      pos = start + 1;
      out += '_';
      continue;
    }
    char32_t c = *cp;
    bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    out += keep ? static_cast<char>(c) : '_';
  }
  if (out.empty()) return "_";
  if (out == ".") return "_";
  if (out == "..") return "__";
  return out;
}

std::optional<stdfs::path> history_root_for(const stdfs::path& config_dir) {
  stdfs::path parent = config_dir.parent_path();
  if (parent.empty() || parent == config_dir) return std::nullopt;
  return parent / "history";
}

stdfs::path history_instrument_dir(const stdfs::path& root, std::string_view source, std::string_view symbol) {
  return root / sanitize_file_name(source) / sanitize_file_name(symbol);
}

std::string timeframe_name(uint64_t s) {
  if (const auto code = texts::interval_code(s)) return std::string(*code);
  return std::to_string(s) + "s";
}

std::string timeframe_file_name(uint64_t s) { return timeframe_name(s) + ".bin"; }

stdfs::path history_timeframe_path(const stdfs::path& root, std::string_view symbol, uint64_t interval_sec) {
  return root / sanitize_file_name(symbol) / timeframe_file_name(interval_sec);
}

namespace {
// Reverses timeframe_name: a known interval code first, else digits and 's', so "90s" gives 90.
// Zero and values past 64 bits give nothing.
std::optional<uint64_t> stem_interval(std::string_view stem) {
  if (const auto v = texts::interval_code_seconds(stem)) return v;
  if (stem.size() < 2 || stem.back() != 's') return std::nullopt;
  std::string_view num = stem.substr(0, stem.size() - 1);
  if (!num.empty() && num[0] == '+') num.remove_prefix(1);
  if (num.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : num) {
    if (c < '0' || c > '9') return std::nullopt;
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, uint64_t(c - '0'), &v)) return std::nullopt;
  }
  if (v == 0) return std::nullopt;
  return v;
}
}  // namespace

std::vector<uint64_t> history_legacy_intervals(const stdfs::path& root, std::string_view symbol) {
  std::vector<uint64_t> out;
  DirListing listing(root / sanitize_file_name(symbol));
  while (auto name = next_utf8_file_name(listing)) {
    if (name->size() < 4 || name->compare(name->size() - 4, 4, ".bin") != 0) continue;
    auto v = stem_interval(std::string_view(*name).substr(0, name->size() - 4));
    // Two names can mean one interval, as "90s.bin" and "+90s.bin" do, so repeats are dropped.
    if (v && std::find(out.begin(), out.end(), *v) == out.end()) out.push_back(*v);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::optional<stdfs::path> history_archive_dir(const stdfs::path& root) {
  stdfs::path parent = root.parent_path();
  if (parent.empty() || parent == root) return std::nullopt;
  return parent / "cache" / "archive";
}

Result<uint64_t> history_root_clear(const stdfs::path& root) {
  // Guards the recursive delete: a path with another last component is refused before the disk is
  // touched. A trailing slash leaves an empty file name and is refused too.
  if (root.filename() != "history") return Error(ErrorKind::Invalid, "not a history root");
  struct stat st;
  // lstat does not follow a link, so a root that is a symbolic link fails the directory test
  // below.
  if (::lstat(root.c_str(), &st) != 0) {
    if (errno == ENOENT) return uint64_t{0};
    return io_error("stat", root, errno);
  }
  if (!S_ISDIR(st.st_mode)) return Error(ErrorKind::Invalid, "history root is not a directory");
  uint64_t count = 0;
  // Counts everything before deleting, so a listing or stat error returns with nothing removed.
  // Links are counted as entries and not entered.
  std::vector<stdfs::path> stack{root};
  while (!stack.empty()) {
    stdfs::path dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    stdfs::directory_iterator it(dir, ec);
    if (ec) return io_error("list", dir, ec.value());
    for (; it != stdfs::directory_iterator(); it.increment(ec)) {
      auto status = it->symlink_status(ec);
      if (ec) return io_error("stat", it->path(), ec.value());
      if (stdfs::is_directory(status)) {
        stack.push_back(it->path());
      } else {
        ++count;
      }
    }
    // A failed increment ends the loop as if the directory were done; only ec tells the two apart.
    if (ec) return io_error("list", dir, ec.value());
  }
  std::error_code ec;
  stdfs::remove_all(root, ec);
  if (ec) return io_error("remove", root, ec.value());
  return count;
}

bool history_walk_name_passes(const std::string& name) {
  if (!name_is_text(name)) return true;
  // "x.stale" matches by its end and "x.stale.3" by the ".stale." inside it; "x.stale2" passes.
  std::string_view n = name;
  return !(n.size() >= 6 && n.substr(n.size() - 6) == ".stale") && n.find(".stale.") == std::string_view::npos;
}

}  // namespace korvid::core
