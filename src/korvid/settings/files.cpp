// Index: Key blanking scanner; Section split; Reading; Writing.
#include "korvid/settings/files.h"
#include "korvid/settings/broken_files.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "korvid/settings/kit.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::settings {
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
  bool multi = t.substr(i, 3) == std::string_view(q == '"' ? "\"\"\"" : "'''");
  bool escapes = q == '"';
  size_t j = i + (multi ? 3 : 1);
  while (j < t.size()) {
    char c = t[j];
    if (escapes && c == '\\') {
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

// The key name of a quoted key starting at `i` with its escapes decoded ("api\u005Fkey"), and
// the length of its text; nothing when no quoted key starts there.
std::optional<std::pair<std::string, size_t>> quoted_key_at(std::string_view t, size_t i) {
  if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) return std::nullopt;
  char q = t[i];
  std::string name;
  for (size_t j = i + 1; j < t.size() && t[j] != '\n'; ++j) {
    char c = t[j];
    if (c == q) return std::make_pair(std::move(name), j + 1 - i);
    if (q == '"' && c == '\\' && j + 1 < t.size()) {
      char e = t[++j];
      size_t digits = e == 'u' ? 4 : (e == 'U' ? 8 : 0);
      if (digits == 0) {
        name += e;
        continue;
      }
      if (j + digits >= t.size()) return std::nullopt;
      uint32_t cp = 0;
      const char* first = t.data() + j + 1;
      auto [p, ec] = std::from_chars(first, first + digits, cp, 16);
      if (ec != std::errc() || p != first + digits) return std::nullopt;
      // Only ASCII matters: the names compared are ASCII.
      name += cp < 0x80 ? static_cast<char>(cp) : '?';
      j += digits;
      continue;
    }
    name += c;
  }
  return std::nullopt;
}

bool is_key_field_name(std::string_view name) { return name == "api_key" || name == "api_secret"; }

// Length of the key at `i` when it names an exchange key field, else 0.
size_t key_field_at(std::string_view t, size_t i) {
  for (std::string_view name : {std::string_view("api_secret"), std::string_view("api_key")}) {
    if (t.substr(i, name.size()) == name) {
      bool left_ok = i == 0 || !is_bare_key_char(t[i - 1]);
      size_t end = i + name.size();
      bool right_ok = end >= t.size() || !is_bare_key_char(t[end]);
      if (left_ok && right_ok) return name.size();
    }
  }
  if (auto quoted = quoted_key_at(t, i); quoted && is_key_field_name(quoted->first)) return quoted->second;
  return 0;
}

bool is_secret_position(size_t i) {
  const std::vector<size_t>& at = connection_secret_positions();
  return std::find(at.begin(), at.end(), i) != at.end();
}

size_t last_secret_position() {
  const std::vector<size_t>& at = connection_secret_positions();
  return at.empty() ? 0 : *std::max_element(at.begin(), at.end());
}

bool blank_string(TomlValue& v) {
  const std::string* s = v.as_string();
  if (!s || s->empty()) return false;
  v = TomlValue(std::string());
  return true;
}

// Every `api_key` / `api_secret` text anywhere in the tree.
bool blank_named_keys(TomlValue& v) {
  bool changed = false;
  if (TomlTable* t = v.as_table()) {
    for (TomlEntry& e : t->entries) {
      if (is_key_field_name(e.key)) changed |= blank_string(e.value);
      changed |= blank_named_keys(e.value);
    }
  } else if (TomlArray* a = v.as_array()) {
    for (TomlValue& e : *a) changed |= blank_named_keys(e);
  }
  return changed;
}

// The entries of the `connection` section written as arrays of their values, the section
// itself as a table or as an array whose first value is the entry list.
bool blank_positional_entries(TomlValue& connection) {
  TomlValue* items = nullptr;
  if (TomlTable* t = connection.as_table()) {
    items = t->find("items");
  } else if (TomlArray* a = connection.as_array(); a && !a->empty()) {
    items = &a->front();
  }
  TomlArray* list = items ? items->as_array() : nullptr;
  if (!list) return false;
  bool changed = false;
  for (TomlValue& entry : *list) {
    TomlArray* values = entry.as_array();
    if (!values) continue;
    for (size_t i : connection_secret_positions()) {
      if (i < values->size()) changed |= blank_string((*values)[i]);
    }
  }
  return changed;
}

// Blanks the key texts of a document that parses; false when there were none.
bool blank_key_values(TomlTable& doc) {
  TomlValue root(std::move(doc));
  bool changed = blank_named_keys(root);
  if (TomlValue* connection = root.as_table()->find("connection")) changed |= blank_positional_entries(*connection);
  doc = std::move(*root.as_table());
  return changed;
}

std::mutex& protected_mutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, ProtectReason>& protected_paths() {
  static std::map<std::string, ProtectReason> s;
  return s;
}
std::string protect_key(const stdfs::path& p) {
  std::error_code ec;
  stdfs::path abs = stdfs::absolute(p, ec);
  return (ec ? p : abs).lexically_normal().string();
}

// Set-aside copies (.broken, .prev) may hold anything the user typed: owner only.
constexpr mode_t kAsideMode = 0600;

// Writes `text`, key-blanked, to `to` readable by its owner only, through `temp`.
Status write_aside(const stdfs::path& to, std::string_view text, const stdfs::path& temp, fs::FileOps& ops) {
  fs::AtomicWriteOptions opt;
  opt.temp_path = temp;
  opt.mode = kAsideMode;
  (void)ops.remove(temp);  // a leftover would keep its own mode
  return fs::write_file_atomic(to, blank_key_texts(text), opt, ops);
}

// Moves `from` to `to` as a key-blanked copy readable by its owner only.
Status move_blanked(const stdfs::path& from, const stdfs::path& to, const stdfs::path& temp, fs::FileOps& ops) {
  auto text = fs::read_file(from);
  if (!text) {
    // Not readable as a file (a directory, no permission): move it as it is.
    if (Status st = ops.rename(from, to); !st) return st;
    std::error_code ec;
    auto owner_only =
        stdfs::is_directory(to, ec) ? stdfs::perms::owner_all : stdfs::perms::owner_read | stdfs::perms::owner_write;
    stdfs::permissions(to, owner_only, ec);
    return {};
  }
  if (Status st = write_aside(to, *text, temp, ops); !st) return st;
  return ops.remove(from);
}

// The temporary name of every copy of `path`, numbered or not: one our leftover sweep knows.
stdfs::path aside_temp_path(const stdfs::path& path) {
  stdfs::path first = path;
  first += ".broken";
  return settings_temp_path(first);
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
    if (ec) return false;
  }
  return true;
}

std::optional<uint64_t> parse_panel_file_stem(std::string_view stem) {
  if (!stem.empty() && stem.front() == '+') stem.remove_prefix(1);
  if (stem.empty()) return std::nullopt;
  for (char c : stem) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t v = 0;
  auto [p, ec] = std::from_chars(stem.data(), stem.data() + stem.size(), v);
  if (ec != std::errc() || p != stem.data() + stem.size()) return std::nullopt;
  return v;
}

namespace {

// Skips white space, line ends and comments.
size_t skip_space(std::string_view t, size_t i) {
  while (i < t.size()) {
    if (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r') {
      ++i;
    } else if (t[i] == '#') {
      size_t e = t.find('\n', i);
      i = e == std::string_view::npos ? t.size() : e;
    } else {
      break;
    }
  }
  return i;
}

// End of one array element starting at `i` (a string, a nested array or inline table, or a
// bare value), at the `,` or `]` after it.
size_t element_end(std::string_view t, size_t i) {
  if (size_t e = string_end(t, i); e != std::string_view::npos) return e;
  int depth = 0;
  while (i < t.size()) {
    char c = t[i];
    if (c == '"' || c == '\'') {
      i = string_end(t, i);
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if (c == ']' || c == '}') {
      if (depth == 0) return i;
      --depth;
    }
    if (c == ',' && depth == 0) return i;
    if (c == '\n' && depth == 0) return i;
    ++i;
  }
  return i;
}

// A connection entry written as an array of its values, `[<id>, "<kind>", ...]`, starting at
// the `[` at `i`: appends it to `out` with its key and secret positions blanked and returns
// where the scan goes on; npos when no such entry starts there.
size_t blank_entry_array(std::string_view t, size_t i, std::string& out) {
  size_t j = skip_space(t, i + 1);
  size_t id_start = j;
  if (j < t.size() && t[j] == '+') ++j;
  while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == '_')) ++j;
  if (j == id_start || (j == id_start + 1 && t[id_start] == '+')) return std::string_view::npos;
  j = skip_space(t, j);
  if (j >= t.size() || t[j] != ',') return std::string_view::npos;
  j = skip_space(t, j + 1);
  size_t kind_end = string_end(t, j);
  if (kind_end == std::string_view::npos || kind_end < j + 2) return std::string_view::npos;
  std::string_view kind = t.substr(j + 1, kind_end - j - 2);
  if (kind != "binance" && kind != "quik" && kind != "demo") return std::string_view::npos;

  out.append(t.substr(i, kind_end - i));
  j = kind_end;
  for (size_t index = 2; index <= last_secret_position(); ++index) {
    size_t k = skip_space(t, j);
    if (k >= t.size() || t[k] != ',') break;
    k = skip_space(t, k + 1);
    out.append(t.substr(j, k - j));
    size_t e = element_end(t, k);
    bool is_string = k < t.size() && (t[k] == '"' || t[k] == '\'');
    if (is_secret_position(index) && is_string) {
      out += "\"\"";
    } else {
      out.append(t.substr(k, e - k));
    }
    j = e;
  }
  return j;
}

}  // namespace

std::string blank_key_texts(std::string_view t) {
  if (auto doc = settings::toml_parse(t); doc) {
    if (!blank_key_values(*doc)) return std::string(t);
    return settings::toml_render(*doc);
  }
  return blank_key_texts_in_text(t);
}

std::string blank_key_texts_in_text(std::string_view t) {
  std::string out;
  out.reserve(t.size());
  size_t i = 0;
  bool line_start = true;  // only a key position can start a key, never a value
  while (i < t.size()) {
    char c = t[i];
    if (c == '#') {
      size_t e = t.find('\n', i);
      e = e == std::string_view::npos ? t.size() : e;
      out.append(t.substr(i, e - i));
      i = e;
      continue;
    }
    if (c == '\n' || c == '{' || c == ',' || c == '.') line_start = true;
    if (size_t klen = line_start ? key_field_at(t, i) : 0; klen > 0) {
      size_t j = i + klen;
      while (j < t.size() && (t[j] == ' ' || t[j] == '\t')) ++j;
      if (j < t.size() && t[j] == '=') {
        ++j;
        while (j < t.size() && (t[j] == ' ' || t[j] == '\t')) ++j;
        size_t e = string_end(t, j);
        if (e != std::string_view::npos) {
          out.append(t.substr(i, j - i));
          out += "\"\"";
          i = e;
          line_start = false;
          continue;
        }
      }
    }
    if (c == '"' || c == '\'') {
      size_t e = string_end(t, i);
      out.append(t.substr(i, e - i));
      i = e;
      line_start = false;
      continue;
    }
    if (c == '[') {
      if (size_t e = blank_entry_array(t, i, out); e != std::string_view::npos) {
        i = e;
        line_start = false;
        continue;
      }
    }
    if (c == '=') line_start = false;
    out += c;
    ++i;
  }
  return out;
}

namespace {

std::vector<SetAsideFile>& set_aside_list() {
  static std::vector<SetAsideFile> s;
  return s;
}
std::set<std::string>& layout_reset_dirs() {
  static std::set<std::string> s;
  return s;
}
std::map<std::string, std::set<uint64_t>>& whole_panel_dirs() {
  static std::map<std::string, std::set<uint64_t>> s;
  return s;
}

}  // namespace

stdfs::path numbered_copy_path(const stdfs::path& path, std::string_view tag) {
  stdfs::path copy = path;
  copy += fmt::format(".{}", tag);
  std::error_code ec;
  for (int n = 2; stdfs::exists(stdfs::symlink_status(copy, ec)); ++n) {
    copy = path;
    copy += fmt::format(".{}.{}", tag, n);
  }
  return copy;
}

stdfs::path broken_copy_path(const stdfs::path& path) { return numbered_copy_path(path, "broken"); }

Result<stdfs::path> set_aside_broken_file(const stdfs::path& path, fs::FileOps& ops) {
  if (!path.has_filename()) return Error(ErrorKind::Invalid, "no file name: " + path.string());
  const stdfs::path copy = broken_copy_path(path);
  if (Status st = move_blanked(path, copy, aside_temp_path(path), ops); !st) return st.error();
  note_set_aside(path, copy);
  return copy;
}

Result<stdfs::path> keep_copy_of_file(const stdfs::path& path, std::string_view text, std::string held,
                                      fs::FileOps& ops) {
  // The file was read, not found broken: its copy's name says only that it was kept.
  const stdfs::path copy = numbered_copy_path(path, "kept");
  if (Status st = write_aside(copy, text, aside_temp_path(path), ops); !st) return st.error();
  std::lock_guard lock(protected_mutex());
  set_aside_list().push_back({path, copy, true, std::move(held)});
  return copy;
}

void note_set_aside(const stdfs::path& file, const stdfs::path& copy) {
  std::lock_guard lock(protected_mutex());
  set_aside_list().push_back({file, copy, false, {}});
}

bool was_set_aside(const stdfs::path& path) {
  std::lock_guard lock(protected_mutex());
  const std::string key = protect_key(path);
  return std::any_of(set_aside_list().begin(), set_aside_list().end(),
                     [&](const SetAsideFile& f) { return protect_key(f.file) == key; });
}

std::vector<SetAsideFile> set_aside_files_take() {
  std::lock_guard lock(protected_mutex());
  return std::exchange(set_aside_list(), {});
}

void mark_layout_reset(const stdfs::path& dir) {
  std::lock_guard lock(protected_mutex());
  layout_reset_dirs().insert(protect_key(dir));
}

bool layout_reset_this_run(const stdfs::path& dir) {
  std::lock_guard lock(protected_mutex());
  return layout_reset_dirs().count(protect_key(dir)) > 0;
}

bool keep_broken_file(const stdfs::path& path, fs::FileOps& ops) {
  if (!path.has_filename()) return false;
  auto broken = set_aside_broken_file(path, ops);
  if (!broken) {
    files_log().warn("settings: cannot keep {}: {}", path.string(), broken.error().message);
    return false;
  }
  files_log().warn("settings: unparsable file kept at {}", broken->string());
  return true;
}

namespace {

// The per-panel files of `dir` this run read back whole or wrote: only they can be stale.
void note_whole_panel_file(const stdfs::path& dir, uint64_t id) {
  std::lock_guard lock(protected_mutex());
  whole_panel_dirs()[protect_key(dir)].insert(id);
}

std::set<uint64_t> whole_panel_files(const stdfs::path& dir) {
  std::lock_guard lock(protected_mutex());
  auto it = whole_panel_dirs().find(protect_key(dir));
  return it == whole_panel_dirs().end() ? std::set<uint64_t>{} : it->second;
}

}  // namespace

void remove_stale_panel_files(const stdfs::path& panels_dir, const std::set<uint64_t>& keep,
                              const std::set<uint64_t>& read_whole) {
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
    if (!id || keep.count(*id) || !read_whole.count(*id)) continue;
    std::error_code rm;
    stdfs::remove(p, rm);
    if (rm) {
      files_log().warn("settings: cannot remove {}: {}", p.string(), rm.message());
    } else {
      files_log().info("settings: removed stale {}", p.string());
    }
  }
}

namespace {

stdfs::path legacy_archive_path(const stdfs::path& config_path) { return config_path.parent_path() / "ui.toml.prev"; }

}  // namespace

bool legacy_archive_staged(const stdfs::path& config_path) {
  auto legacy = fs::read_file(config_path);
  if (!legacy) return false;
  auto prev = fs::read_file(legacy_archive_path(config_path));
  return prev && *prev == blank_key_texts(*legacy);
}

Status stage_legacy_archive(const stdfs::path& config_path, fs::FileOps& ops) {
  auto legacy = fs::read_file(config_path);
  if (!legacy) return legacy.error();
  fs::AtomicWriteOptions opt;
  opt.temp_path = settings_temp_path(legacy_archive_path(config_path));
  opt.mode = kAsideMode;
  (void)ops.remove(*opt.temp_path);
  return fs::write_file_atomic(legacy_archive_path(config_path), blank_key_texts(*legacy), opt, ops);
}

void archive_legacy_settings(const stdfs::path& config_path, fs::FileOps& ops) {
  stdfs::path prev = legacy_archive_path(config_path);
  Status st;
  if (legacy_archive_staged(config_path)) {
    st = ops.remove(config_path);
  } else {
    std::error_code ec;
    if (stdfs::exists(stdfs::symlink_status(prev, ec))) stdfs::remove(prev, ec);
    st = move_blanked(config_path, prev, settings_temp_path(prev), ops);
  }
  if (!st) {
    files_log().warn("settings: cannot archive {}: {}", config_path.string(), st.error().message);
    return;
  }
  files_log().info("settings: {} archived as {}", config_path.string(), prev.string());
}

namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Temporary names of our own writes: "<stem>.tmp" of a settings file and "<name>.tmp" of the
// set-aside copies (.broken, .prev), of the factory file and of the key file.
bool is_own_temp_name(std::string_view name, bool in_panels_dir) {
  constexpr std::string_view ext = ".tmp";
  if (!in_panels_dir && (name == "ui.toml.tmp" || name == "factory.tmp" || name == "secrets.bin.tmp")) return true;
  if (name.size() <= ext.size() || name.substr(name.size() - ext.size()) != ext) return false;
  std::string_view stem = name.substr(0, name.size() - ext.size());
  if (stem.size() > 5 && stem.substr(stem.size() - 5) == ".toml") stem.remove_suffix(5);
  if (in_panels_dir) {
    if (all_digits(stem)) return true;
    return std::any_of(std::begin(PANEL_KIND_FILES), std::end(PANEL_KIND_FILES),
                       [&](const SettingsFileEntry& e) { return e.name.substr(0, e.name.size() - 5) == stem; });
  }
  return std::any_of(std::begin(AREA_FILES), std::end(AREA_FILES),
                     [&](const SettingsFileEntry& e) { return e.name.substr(0, e.name.size() - 5) == stem; });
}

void remove_own_temp_files_in(const stdfs::path& dir, bool in_panels_dir) {
  std::error_code ec;
  stdfs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec) || !is_own_temp_name(it->path().filename().string(), in_panels_dir)) continue;
    std::error_code rm;
    if (stdfs::remove(it->path(), rm)) files_log().info("settings: removed leftover {}", it->path().string());
  }
}

}  // namespace

void remove_leftover_temp_files(const stdfs::path& dir) {
  remove_own_temp_files_in(dir, false);
  remove_own_temp_files_in(dir / "panels", true);
}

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
  opt.follow_symlink = true;
  return fs::write_file_atomic(path, bytes, opt, ops);
}

void protect_unreadable_file(const stdfs::path& path, ProtectReason why) {
  std::lock_guard lock(protected_mutex());
  protected_paths()[protect_key(path)] = why;
}

std::optional<ProtectReason> protection_of(const stdfs::path& path) {
  std::lock_guard lock(protected_mutex());
  auto it = protected_paths().find(protect_key(path));
  if (it == protected_paths().end()) return std::nullopt;
  return it->second;
}

bool is_protected_file(const stdfs::path& path) { return protection_of(path).has_value(); }

void unprotect_file(const stdfs::path& path) {
  std::lock_guard lock(protected_mutex());
  protected_paths().erase(protect_key(path));
}

void clear_protected_files() {
  std::lock_guard lock(protected_mutex());
  protected_paths().clear();
  layout_reset_dirs().clear();
  whole_panel_dirs().clear();
  set_aside_list().clear();
}

// ---- Section split ----

const settings::RecordDesc<PanelSettingsFile>& record_desc(const PanelSettingsFile*) {
  using R = PanelSettingsFile;
  static const settings::RecordDesc<R> d =
      settings::RecordDesc<R>("PanelSettingsFile",
                              {
                                  settings::field("kind", &R::kind),
                                  settings::field("dom_settings", &R::dom_settings),
                                  settings::field("tape_settings", &R::tape_settings),
                                  settings::field("chart_settings", &R::chart_settings),
                                  settings::field("heatmap_settings", &R::heatmap_settings),
                                  settings::field("bubble_dom_settings", &R::bubble_dom_settings),
                                  settings::field("trading_settings", &R::trading_settings),
                              })
          .no_positional();
  return d;
}

settings::SettingsFile settings_file_for_kind(const settings::Settings& s, SettingsFileKind kind) {
  settings::SettingsFile f;
  switch (kind) {
    case SettingsFileKind::App:
      f.first_run_done = s.first_run_done;
      f.toolbar = s.toolbar;
      f.interface = s.interface;
      f.data = s.data;
      f.layout = s.layout;
      f.renderer = s.renderer;
      f.screener = s.screener;
      f.main_window = s.main_window;
      break;
    case SettingsFileKind::Theme: f.theme = s.theme; break;
    case SettingsFileKind::Connections: f.connection = s.connection; break;
    case SettingsFileKind::Hotkeys: f.hotkeys = s.hotkeys; break;
    case SettingsFileKind::Trading: f.trading = s.trading; break;
    case SettingsFileKind::Workspace: f.workspace = s.workspace; break;
    case SettingsFileKind::Dom: f.dom = s.dom; break;
    case SettingsFileKind::Tape: f.tape = s.tape; break;
    case SettingsFileKind::Chart: f.chart = s.chart; break;
    case SettingsFileKind::Heatmap: f.heatmap = s.heatmap; break;
    case SettingsFileKind::BubbleDom: f.bubble_dom = s.bubble_dom; break;
    case SettingsFileKind::Clock: f.clock = s.clock; break;
    case SettingsFileKind::Timer: f.timer = s.timer; break;
  }
  return f;
}

void merge_settings_file(settings::Settings& s, const settings::SettingsFile& file) {
  settings::settings_merge(s, file);
}

std::optional<PanelSettingsFile> extract_panel_file(const settings::PanelSettings& p) {
  if (!p.dom_settings && !p.tape_settings && !p.chart_settings && !p.heatmap_settings && !p.bubble_dom_settings &&
      !p.trading_settings) {
    return std::nullopt;
  }
  PanelSettingsFile f;
  f.kind = p.kind;
  f.dom_settings = p.dom_settings;
  f.tape_settings = p.tape_settings;
  f.chart_settings = p.chart_settings;
  f.heatmap_settings = p.heatmap_settings;
  f.bubble_dom_settings = p.bubble_dom_settings;
  f.trading_settings = p.trading_settings;
  return f;
}

bool apply_panel_file(settings::PanelSettings& p, const PanelSettingsFile& f) {
  if (f.kind != p.kind) return false;
  if (f.dom_settings) p.dom_settings = f.dom_settings;
  if (f.tape_settings) p.tape_settings = f.tape_settings;
  if (f.chart_settings) p.chart_settings = f.chart_settings;
  if (f.heatmap_settings) p.heatmap_settings = f.heatmap_settings;
  if (f.bubble_dom_settings) p.bubble_dom_settings = f.bubble_dom_settings;
  if (f.trading_settings) p.trading_settings = f.trading_settings;
  return true;
}

Result<PanelSettingsFile> parse_panel_file(std::string_view text) {
  auto doc = settings::toml_parse(text);
  if (!doc) return doc.error();
  return settings::read_as<PanelSettingsFile>(settings::TomlValue(std::move(*doc)));
}

// ---- Reading ----

namespace {

constexpr size_t kMaxSettingsFileBytes = size_t{64} << 20;

void remove_panel_overrides(settings::PanelSettings& p) {
  p.dom_settings.reset();
  p.tape_settings.reset();
  p.chart_settings.reset();
  p.heatmap_settings.reset();
  p.bubble_dom_settings.reset();
  p.trading_settings.reset();
}

// A read that failed on a regular file this user may read: worth trying again later (EIO,
// descriptors or memory running out). Anything else will not read better next time.
bool read_error_is_transient(const stdfs::path& path, const Error& err) {
  if (err.kind != ErrorKind::Io) return false;
  std::error_code ec;
  if (!stdfs::is_regular_file(path, ec)) return false;
  return ::access(path.c_str(), R_OK) == 0;
}

// Every file the program writes ends with a line feed: one without it was cut short.
std::optional<std::string> end_gap(std::string_view text) {
  if (text.empty() || text.back() == '\n') return std::nullopt;
  return "ends without a newline";
}

std::optional<std::string> layout_gap(std::string_view text) {
  auto doc = settings::toml_parse(text);
  if (!doc) return doc.error().message;
  if (auto gap = settings::workspace_layout_gap(*doc)) return gap;
  return end_gap(text);
}

// A file with the marks of a cut (what the program always writes is missing) is read as it
// stands, the reader's defaults filling in; its bytes are kept first in a copy of their own.
// When no copy can be made, the file is not written over until a save manages to set it aside.
void keep_file_with_gap(const stdfs::path& path, std::string_view text, const std::string& gap,
                        std::string held = {}) {
  if (auto copy = keep_copy_of_file(path, text, std::move(held))) {
    files_log().warn("settings: {} lacks what the program writes ({}); read as it stands, its bytes kept at {}",
                     path.string(), gap, copy->string());
    return;
  }
  files_log().warn("settings: {} lacks what the program writes ({}); read as it stands, no copy could be kept",
                   path.string(), gap);
  protect_unreadable_file(path, ProtectReason::NotSetAside);
}

// The contribution of one file of the set, with its repairs on disk. `layout_unsure` is set
// when workspace.toml did not read whole (empty, or read with the marks of a cut).
settings::SettingsFile read_one_file(const stdfs::path& path, SettingsFileKind kind, const settings::Settings& defaults,
                                     fs::FileOps& ops, bool& layout_unsure) {
  settings::SettingsFile fallback = settings_file_for_kind(defaults, kind);
  auto text = fs::read_file(path, kMaxSettingsFileBytes, ops);
  if (!text && text.error().kind == ErrorKind::NotFound) {
    files_log().info("settings: {} not found; defaults written", path.string());
    write_defaults_file(path, fallback);
    return fallback;
  }
  if (!text && read_error_is_transient(path, text.error())) {
    files_log().error("settings: cannot read {}: {}", path.string(), text.error().message);
    // Its content was never seen: a save may replace it only once it reads again.
    protect_unreadable_file(path);
    return fallback;
  }
  const bool layout = kind == SettingsFileKind::Workspace;
  std::string why;
  if (!text) {
    why = text.error().message;
  } else if (!utf8::is_valid(*text)) {
    why = "stream did not contain valid UTF-8";
  } else if (utf8::trim(*text).empty()) {
    files_log().info("settings: {} is empty; defaults written", path.string());
    // Which panels an empty layout held is not known: none of their files goes this run.
    layout_unsure = layout_unsure || layout;
    write_defaults_file(path, fallback);
    return fallback;
  } else if (auto file = settings::parse_settings_file(*text); !file) {
    why = file.error().message;
  } else {
    if (std::optional<std::string> gap = layout ? layout_gap(*text) : std::nullopt) {
      keep_file_with_gap(path, *text, *gap);
      layout_unsure = true;
    }
    if (file->workspace) file->workspace->window_count.reset();  // the file's own check
    return std::move(*file);
  }
  bool kept = keep_broken_file(path);
  files_log().error("settings: {} is not usable ({}); defaults until fixed", path.string(), why);
  if (kept) {
    write_defaults_file(path, fallback);
  } else {
    // Not moved aside: leave it for the user rather than write over it.
    protect_unreadable_file(path, ProtectReason::NotSetAside);
  }
  return fallback;
}

// What makes a per-panel file that parsed damage: the program writes one only with a settings
// table of the panel's kind (any of the six for a kind that has none of its own).
std::optional<std::string> panel_file_damage(const settings::PanelSettings& panel, const PanelSettingsFile& file) {
  using K = settings::StoredPanelKind;
  if (file.kind != panel.kind) return "names another panel kind";
  bool own = false;
  switch (panel.kind) {
    case K::Dom: own = file.dom_settings.has_value(); break;
    case K::Tape: own = file.tape_settings.has_value(); break;
    case K::Chart: own = file.chart_settings.has_value(); break;
    case K::Heatmap: own = file.heatmap_settings.has_value(); break;
    case K::BubbleDom: own = file.bubble_dom_settings.has_value(); break;
    case K::Trading: own = file.trading_settings.has_value(); break;
    default:  // the kinds without a table of their own
      own = file.dom_settings || file.tape_settings || file.chart_settings || file.heatmap_settings ||
            file.bubble_dom_settings || file.trading_settings;
      break;
  }
  if (!own) return "holds no settings of its kind";
  return std::nullopt;
}

// Reads each panel's own file over what the layout gave it. A file that does not read is set
// aside (bytes kept, named on the notice); one with the marks of a cut is read as it stands, a
// copy kept first; only files read whole can be stale later.
void read_panel_files(const stdfs::path& dir, settings::WorkspaceLayoutSettings& layout, fs::FileOps& ops) {
  for (auto& window : layout.windows) {
    for (auto& panel : window.panels) {
      stdfs::path path = panel_file_path(dir, panel.id);
      std::error_code ec;
      (void)stdfs::status(path, ec);
      if (ec) continue;
      std::string why;
      settings::UnwrittenKeyWatch unwritten;
      if (auto text = fs::read_file(path, kMaxSettingsFileBytes, ops); !text) {
        why = text.error().message;
      } else if (auto file = parse_panel_file(*text); !file) {
        why = file.error().message;
      } else if (auto damage = panel_file_damage(panel, *file)) {
        why = *damage;
      } else {
        std::optional<std::string> gap = unwritten.first();
        if (!gap) gap = end_gap(*text);
        // A key the program does not write, in a file that lacks nothing: the notice names it.
        std::string held;
        if (auto key = unwritten.only_unknown_key(); key && !end_gap(*text))
          held = fmt::format("в файле незнакомый ключ `{}`, прочитан без него", *key);
        if (gap) {
          keep_file_with_gap(path, *text, *gap, std::move(held));
        } else {
          note_whole_panel_file(dir, panel.id);
        }
        apply_panel_file(panel, *file);
        continue;
      }
      files_log().error("settings: {} is not usable ({})", path.string(), why);
      // Not moved aside: a save writes over it only once it is.
      if (!keep_broken_file(path)) protect_unreadable_file(path, ProtectReason::NotSetAside);
    }
  }
}

}  // namespace

settings::Settings read_settings_files(const stdfs::path& dir, fs::FileOps& ops) {
  const settings::Settings defaults = settings::settings_default();
  settings::Settings result = defaults;
  bool layout_unsure = false;
  auto visit = [&](const SettingsFileEntry& e) {
    merge_settings_file(result, read_one_file(settings_file_path(dir, e), e.kind, defaults, ops, layout_unsure));
  };
  for (const auto& e : AREA_FILES) visit(e);
  for (const auto& e : PANEL_KIND_FILES) visit(e);
  // A layout that did not read whole leaves the per-panel files of the user's own panels behind.
  const stdfs::path workspace_path = dir / "workspace.toml";
  if (layout_unsure || is_protected_file(workspace_path) || was_set_aside(workspace_path)) mark_layout_reset(dir);
  read_panel_files(dir, result.workspace, ops);
  return result;
}

void write_defaults_file(const stdfs::path& path, const settings::SettingsFile& file) {
  if (Status st = write_settings_file(path, file); !st) {
    files_log().warn("settings: cannot write defaults to {}: {}", path.string(), st.error().message);
  }
}

// ---- Writing ----

namespace {

// A file that could not be read at start-up is written only once it reads again, one that
// could not be set aside only once it is; until then the save passes it over and says so.
Status check_protected(const stdfs::path& path, fs::FileOps& ops) {
  auto why = protection_of(path);
  if (!why) return {};
  auto text = fs::read_file(path, kMaxSettingsFileBytes, ops);
  bool gone = !text && text.error().kind == ErrorKind::NotFound;
  if (*why == ProtectReason::ReadFailed) {
    if (text || gone) {
      unprotect_file(path);
      return {};
    }
    files_log().warn("settings: {} was not read at start-up and is not written: {}", path.string(),
                     text.error().message);
    return Error(ErrorKind::Io, "not written (unread since start-up): " + path.string() + ": " + text.error().message);
  }
  if (gone || keep_broken_file(path, ops)) {
    unprotect_file(path);
    return {};
  }
  files_log().warn("settings: {} could not be set aside and is not written", path.string());
  return Error(ErrorKind::Io, "not written (could not be set aside): " + path.string());
}

Status write_with_header(const stdfs::path& path, std::string_view body, fs::FileOps& ops) {
  std::string text(SETTINGS_FILE_HEADER);
  text += body;
  return write_file_atomic(path, text, ops);
}

Status make_dir(const stdfs::path& dir) {
  std::error_code ec;
  stdfs::create_directories(dir, ec);
  if (ec) return Error(ErrorKind::Io, "create " + dir.string() + ": " + ec.message());
  return {};
}

}  // namespace

Status write_settings_file(const stdfs::path& path, const settings::SettingsFile& file, fs::FileOps& ops) {
  auto body = settings::settings_file_text(file);
  if (!body) return Error(ErrorKind::Io, body.error().message);
  if (Status st = check_protected(path, ops); !st) return st;
  return write_with_header(path, *body, ops);
}

Status write_settings_files(const stdfs::path& dir, const settings::Settings& s, fs::FileOps& ops, WriteOrder order) {
  if (Status st = make_dir(dir); !st) return st;
  const stdfs::path panels = dir / "panels";
  if (Status st = make_dir(panels); !st) return st;

  // A file passed over (unread since start-up) does not stop the save; the first one is
  // reported once everything else is written.
  Status skipped;
  auto put = [&](const stdfs::path& path, std::string_view body) -> Status {
    if (Status st = check_protected(path, ops); !st) {
      if (skipped) skipped = st;
      return {};
    }
    return write_with_header(path, body, ops);
  };
  auto put_file = [&](const stdfs::path& path, const settings::SettingsFile& file) -> Status {
    auto body = settings::settings_file_text(file);
    if (!body) return Error(ErrorKind::Io, body.error().message);
    return put(path, *body);
  };
  auto put_kind_files = [&](const auto& table) -> Status {
    for (const auto& e : table) {
      if (Status st = put_file(settings_file_path(dir, e), settings_file_for_kind(s, e.kind)); !st) return st;
    }
    return {};
  };

  settings::WorkspaceLayoutSettings workspace = s.workspace;
  // Written first in the file: a cut between windows leaves it, so the loss is seen.
  workspace.window_count = workspace.windows.size();
  auto remove_stale = [&](const std::set<uint64_t>& written) {
    if (!layout_reset_this_run(dir)) remove_stale_panel_files(panels, written, whole_panel_files(dir));
  };
  std::set<uint64_t> written;
  for (auto& window : workspace.windows) {
    for (auto& panel : window.panels) {
      auto file = extract_panel_file(panel);
      if (!file) continue;
      auto table = settings::write_as(*file);
      if (!table) return Error(ErrorKind::Io, table.error().message);
      const stdfs::path path = panel_file_path(dir, panel.id);
      if (Status st = put(path, settings::toml_render(*table->as_table())); !st) return st;
      written.insert(panel.id);
      if (!is_protected_file(path)) note_whole_panel_file(dir, panel.id);
      remove_panel_overrides(panel);
    }
  }
  settings::SettingsFile ws;
  ws.workspace = std::move(workspace);
  auto area_file = [&](const SettingsFileEntry& e) {
    return e.kind == SettingsFileKind::Workspace ? ws : settings_file_for_kind(s, e.kind);
  };

  if (order == WriteOrder::AreaFilesLast) {
    // The set counts as present once all six area files exist: the last of them that is
    // missing now is written last, so a set cut short by a crash never counts as present.
    if (Status st = put_kind_files(PANEL_KIND_FILES); !st) return st;
    remove_stale(written);
    std::vector<const SettingsFileEntry*> present, missing;
    for (const auto& e : AREA_FILES) {
      std::error_code ec;
      (void)stdfs::status(settings_file_path(dir, e), ec);
      (ec ? missing : present).push_back(&e);
    }
    present.insert(present.end(), missing.begin(), missing.end());
    for (const SettingsFileEntry* e : present) {
      if (Status st = put_file(settings_file_path(dir, *e), area_file(*e)); !st) return st;
    }
    return skipped;
  }

  if (Status st = put_file(dir / "workspace.toml", ws); !st) return st;
  remove_stale(written);
  for (const auto& e : AREA_FILES) {
    if (e.kind == SettingsFileKind::Workspace) continue;
    if (Status st = put_file(settings_file_path(dir, e), area_file(e)); !st) return st;
  }
  if (Status st = make_dir(panels); !st) return st;
  if (Status st = put_kind_files(PANEL_KIND_FILES); !st) return st;
  return skipped;
}

}  // namespace korvid::settings
