/*
 * Resolves where settings files live, moves legacy or unparsable ones aside with their exchange
 * key texts emptied, and remembers which files were marked unreadable. Both keep_broken_file and
 * archive_legacy_settings clear the target name first and then go through move_blanked, which
 * writes a changed copy when blank_key_texts alters the text and renames the file otherwise. The
 * marks sit in one process-wide set behind a mutex. write_file_atomic does not consult that set,
 * so honouring a mark is up to its caller.
 */
#include "korvid/ui/settings_files.h"

#include <charconv>
#include <mutex>
#include <system_error>

#include "korvid/util/log.h"

namespace korvid::ui {
namespace stdfs = std::filesystem;

namespace {

spdlog::logger& files_log() { return log::get("korvid::ui::settings_files"); }

// ---- Key blanking scanner ----

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// End (one past) of the string literal starting at `i`, or npos when none starts there.
size_t string_end(std::string_view t, size_t i) {
  if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) return std::string_view::npos;
  char q = t[i];
  // Three quotes in a row open a multi-line string. An empty "" followed by anything else does not
  // match, so the loop below closes it at once and returns i + 2.
  bool multi = t.substr(i, 3) == std::string_view(q == '"' ? "\"\"\"" : "'''");
  bool escapes = q == '"';
  size_t j = i + (multi ? 3 : 1);
  while (j < t.size()) {
    char c = t[j];
    if (escapes && c == '\\') {
      // Steps over the escaped character so that \" does not close the string. A backslash as the
      // last byte takes j past the end, and the result is then t.size().
      j += 2;
      continue;
    }
    if (!multi && c == '\n') return j;  // unterminated: stop at the line end
    if (c == q) {
      if (!multi) return j + 1;
      if (t.substr(j, 3) == std::string_view(q == '"' ? "\"\"\"" : "'''")) {
        j += 3;
        // Up to two quotes right before the closing delimiter belong to the content.
        for (int extra = 0; extra < 2 && j < t.size() && t[j] == q; ++extra) ++j;
        return j;
      }
    }
    ++j;
  }
  return t.size();
}

// Length of the key at `i` when it names an exchange key field, else 0.
size_t key_field_at(std::string_view t, size_t i) {
  for (std::string_view name : {std::string_view("api_secret"), std::string_view("api_key")}) {
    if (t.substr(i, name.size()) == name) {
      // The name must stand alone: in my_api_key the underscore before it is a bare key character,
      // so there is no match.
      bool left_ok = i == 0 || !is_bare_key_char(t[i - 1]);
      size_t end = i + name.size();
      bool right_ok = end >= t.size() || !is_bare_key_char(t[end]);
      if (left_ok && right_ok) return name.size();
    }
    for (char q : {'"', '\''}) {
      if (i < t.size() && t[i] == q && t.substr(i + 1, name.size()) == name && i + 1 + name.size() < t.size() &&
          t[i + 1 + name.size()] == q) {
        // The two quotes count as part of the key, so a quoted "api_key" gives 9 where the bare
        // one gives 7.
        return name.size() + 2;
      }
    }
  }
  return 0;
}

// Guards protected_paths(); every access to the set takes this lock first.
std::mutex& protected_mutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& protected_paths() {
  static std::set<std::string> s;
  return s;
}
// Gives one spelling per path, so that a/../b and b meet in the set. The work is on the text only
// and links are not resolved. When no absolute form can be had, the path is used as given.
std::string protect_key(const stdfs::path& p) {
  std::error_code ec;
  stdfs::path abs = stdfs::absolute(p, ec);
  return (ec ? p : abs).lexically_normal().string();
}

// Moves `from` to `to`, writing a key-blanked copy instead when `from` holds key texts.
Status move_blanked(const stdfs::path& from, const stdfs::path& to) {
  auto text = fs::read_file(from);
  if (text) {
    std::string blanked = blank_key_texts(*text);
    if (blanked != *text) {
      fs::AtomicWriteOptions opt;
      opt.temp_path = settings_temp_path(to);
      // The blanked copy is written before the source is removed, so a failed write leaves the
      // source where it was.
      if (auto st = fs::write_file_atomic(to, blanked, opt); !st) return st;
      std::error_code ec;
      stdfs::remove(from, ec);
      if (ec) return Error(ErrorKind::Io, ec.message());
      return {};
    }
  }
  std::error_code ec;
  stdfs::rename(from, to, ec);
  if (ec) return Error(ErrorKind::Io, ec.message());
  return {};
}

}  // namespace

stdfs::path settings_file_path(const stdfs::path& dir, const SettingsFileEntry& entry) {
  stdfs::path name{std::string(entry.name)};
  return entry.in_panels_dir ? dir / "panels" / name : dir / name;
}

stdfs::path panel_file_path(const stdfs::path& dir, uint64_t panel_id) {
  return dir / "panels" / (std::to_string(panel_id) + ".toml");
}

bool split_config_present(const stdfs::path& dir) {
  for (const auto& entry : AREA_FILES) {
    std::error_code ec;
    (void)stdfs::status(dir / stdfs::path(std::string(entry.name)), ec);
    // One area file whose status cannot be read is enough to answer false.
    if (ec) return false;
  }
  return true;
}

std::optional<uint64_t> parse_panel_file_stem(std::string_view stem) {
  // A single leading plus is accepted: "+7" gives 7, while "+" and "++7" give nothing.
  if (!stem.empty() && stem.front() == '+') stem.remove_prefix(1);
  if (stem.empty()) return std::nullopt;
  for (char c : stem) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t v = 0;
  // The digits are already checked, so what can still fail here is a number too large for 64 bits.
  // Leading zeros pass, so "007" and "7" name the same id.
  auto [p, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), v);
  if (ec != std::errc() || p != stem.data() + stem.size()) return std::nullopt;
  return v;
}

// Copies the text byte for byte except for string values of the exchange key fields: api_key =
// "abc" # main becomes api_key = "" # main. Spacing, comments and unknown content survive, and the
// input need not be valid TOML.
std::string blank_key_texts(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  size_t i = 0;
  bool line_start = true;  // only a key position can start a key, never a value
  while (i < t.size()) {
    char c = t[i];
    // Comments are copied whole, so a quote or apostrophe inside one does not open a string. The
    // newline is left for the next round, which sets line_start.
    if (c == '#') {
      size_t e = t.find('\n', i);
      e = e == std::string_view::npos ? t.size() : e;
      out.append(t.substr(i, e - i));
      i = e;
      continue;
    }
    // A key may also begin after a brace or comma of an inline table, or after the dot of a dotted
    // key.
    if (c == '\n' || c == '{' || c == ',' || c == '.') line_start = true;
    if (size_t klen = line_start ? key_field_at(t, i) : 0; klen > 0) {
      size_t j = i + klen;
      while (j < t.size() && (t[j] == ' ' || t[j] == '\t')) ++j;
      if (j < t.size() && t[j] == '=') {
        ++j;
        while (j < t.size() && (t[j] == ' ' || t[j] == '\t')) ++j;
        size_t e = string_end(t, j);
        // Only string values are blanked. With any other value, or with no '=' after the name,
        // nothing has been consumed yet and the text takes the ordinary path below.
        if (e != std::string_view::npos) {
          out.append(t.substr(i, j - i));
          out += "\"\"";
          i = e;
          line_start = false;
          continue;
        }
      }
    }
    // Other strings are copied in one piece, so '#', '=' or a key name inside them is not taken
    // for syntax.
    if (c == '"' || c == '\'') {
      size_t e = string_end(t, i);
      out.append(t.substr(i, e - i));
      i = e;
      line_start = false;
      continue;
    }
    if (c == '=') line_start = false;
    out += c;
    ++i;
  }
  return out;
}

bool keep_broken_file(const stdfs::path& path) {
  if (!path.has_filename()) return false;
  stdfs::path broken = path;
  // Appends to the whole name, giving ui.toml.broken rather than replacing the extension.
  broken += ".broken";
  std::error_code ec;
  // symlink_status looks at the link itself, so a dangling link under this name is found and
  // removed too.
  if (stdfs::exists(stdfs::symlink_status(broken, ec))) stdfs::remove(broken, ec);
  Status st = move_blanked(path, broken);
  if (!st) {
    files_log().warn("settings: cannot keep {}: {}", path.string(), st.error().message);
    return false;
  }
  files_log().warn("settings: unparsable file kept at {}", broken.string());
  return true;
}

void remove_stale_panel_files(const stdfs::path& panels_dir, const std::set<uint64_t>& keep) {
  std::error_code ec;
  stdfs::directory_iterator it(panels_dir, ec);
  if (ec) return;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const stdfs::path& p = it->path();
    std::string name = p.filename().string();
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "toml") continue;
    auto id = parse_panel_file_stem(std::string_view(name).substr(0, dot));
    // Files whose stem is not a panel number are left alone, whatever they are; only numbered
    // .toml files absent from keep are removed.
    if (!id || keep.count(*id)) continue;
    std::error_code rm;
    stdfs::remove(p, rm);
    if (rm) {
      files_log().warn("settings: cannot remove {}: {}", p.string(), rm.message());
    } else {
      files_log().info("settings: removed stale {}", p.string());
    }
  }
}

// Keeps a single previous copy beside the config file: an older ui.toml.prev is removed before the
// move.
void archive_legacy_settings(const stdfs::path& config_path) {
  stdfs::path prev = config_path.parent_path() / "ui.toml.prev";
  std::error_code ec;
  if (stdfs::exists(stdfs::symlink_status(prev, ec))) stdfs::remove(prev, ec);
  Status st = move_blanked(config_path, prev);
  if (!st) {
    files_log().warn("settings: cannot archive {}: {}", config_path.string(), st.error().message);
    return;
  }
  files_log().info("settings: {} archived as {}", config_path.string(), prev.string());
}

// The temporary file is a sibling of its target: ui.toml gives ui.tmp. Names differing only in
// their last extension share one temporary name, so they must not be written at the same time.
stdfs::path settings_temp_path(const stdfs::path& path) {
  stdfs::path tmp = path;
  tmp.replace_extension("tmp");
  return tmp;
}

Status write_file_atomic(const stdfs::path& path, std::string_view bytes, fs::FileOps& ops) {
  if (path.has_parent_path()) {
    std::error_code ec;
    stdfs::create_directories(path.parent_path(), ec);
    if (ec) return Error(ErrorKind::Io, "create " + path.parent_path().string() + ": " + ec.message());
  }
  fs::AtomicWriteOptions opt;
  opt.temp_path = settings_temp_path(path);
  return fs::write_file_atomic(path, bytes, opt, ops);
}

void protect_unreadable_file(const stdfs::path& path) {
  std::lock_guard lock(protected_mutex());
  protected_paths().insert(protect_key(path));
}

// Uses the same protect_key as the insertion, so a differently spelled path still matches. A
// relative path is resolved against the current directory at the time of each call.
bool is_protected_file(const stdfs::path& path) {
  std::lock_guard lock(protected_mutex());
  return protected_paths().count(protect_key(path)) > 0;
}

void clear_protected_files() {
  std::lock_guard lock(protected_mutex());
  protected_paths().clear();
}

}  // namespace korvid::ui
