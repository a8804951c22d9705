#include "korvid/settings/files.h"

#include <charconv>
#include <mutex>
#include <system_error>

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

// Length of the key at `i` when it names an exchange key field, else 0.
size_t key_field_at(std::string_view t, size_t i) {
  for (std::string_view name : {std::string_view("api_secret"), std::string_view("api_key")}) {
    if (t.substr(i, name.size()) == name) {
      bool left_ok = i == 0 || !is_bare_key_char(t[i - 1]);
      size_t end = i + name.size();
      bool right_ok = end >= t.size() || !is_bare_key_char(t[end]);
      if (left_ok && right_ok) return name.size();
    }
    for (char q : {'"', '\''}) {
      if (i < t.size() && t[i] == q && t.substr(i + 1, name.size()) == name && i + 1 + name.size() < t.size() &&
          t[i + 1 + name.size()] == q) {
        return name.size() + 2;
      }
    }
  }
  return 0;
}

std::mutex& protected_mutex() {
  static std::mutex m;
  return m;
}
std::set<std::string>& protected_paths() {
  static std::set<std::string> s;
  return s;
}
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

std::string blank_key_texts(std::string_view t) {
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
    if (c == '=') line_start = false;
    out += c;
    ++i;
  }
  return out;
}

bool keep_broken_file(const stdfs::path& path) {
  if (!path.has_filename()) return false;
  stdfs::path broken = path;
  broken += ".broken";
  std::error_code ec;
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

bool is_protected_file(const stdfs::path& path) {
  std::lock_guard lock(protected_mutex());
  return protected_paths().count(protect_key(path)) > 0;
}

void clear_protected_files() {
  std::lock_guard lock(protected_mutex());
  protected_paths().clear();
}

// ---- Section split ----

const settings::RecordDesc<PanelSettingsFile>& record_desc(const PanelSettingsFile*) {
  using R = PanelSettingsFile;
  static const settings::RecordDesc<R> d = settings::RecordDesc<R>("PanelSettingsFile", {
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

void merge_settings_file(settings::Settings& s, const settings::SettingsFile& file) { settings::settings_merge(s, file); }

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

// The contribution of one file of the set, with its repairs on disk.
settings::SettingsFile read_one_file(const stdfs::path& path, SettingsFileKind kind, const settings::Settings& defaults) {
  settings::SettingsFile fallback = settings_file_for_kind(defaults, kind);
  auto text = fs::read_file(path, kMaxSettingsFileBytes);
  if (!text && text.error().kind == ErrorKind::NotFound) {
    files_log().info("settings: {} not found; defaults written", path.string());
    write_defaults_file(path, fallback);
    return fallback;
  }
  if (!text || !utf8::is_valid(*text)) {
    std::string why = text ? std::string("stream did not contain valid UTF-8") : text.error().message;
    files_log().error("settings: cannot read {}: {}", path.string(), why);
    // Whatever it holds stays until the next start; no save of this run replaces it.
    protect_unreadable_file(path);
    return fallback;
  }
  if (utf8::trim(*text).empty()) {
    files_log().info("settings: {} is empty; defaults written", path.string());
    write_defaults_file(path, fallback);
    return fallback;
  }
  auto file = settings::parse_settings_file(*text);
  if (file) return std::move(*file);
  bool kept = keep_broken_file(path);
  files_log().error("settings: {} is not usable ({}); defaults until fixed", path.string(), file.error().message);
  if (kept) {
    write_defaults_file(path, fallback);
  } else {
    // Not moved aside: leave it for the user rather than write over it.
    protect_unreadable_file(path);
  }
  return fallback;
}

}  // namespace

settings::Settings read_settings_files(const stdfs::path& dir) {
  const settings::Settings defaults = settings::settings_default();
  settings::Settings result = defaults;
  auto visit = [&](const SettingsFileEntry& e) {
    merge_settings_file(result, read_one_file(settings_file_path(dir, e), e.kind, defaults));
  };
  for (const auto& e : AREA_FILES) visit(e);
  for (const auto& e : PANEL_KIND_FILES) visit(e);

  for (auto& window : result.workspace.windows) {
    for (auto& panel : window.panels) {
      stdfs::path path = panel_file_path(dir, panel.id);
      std::error_code ec;
      (void)stdfs::status(path, ec);
      if (ec) continue;
      std::string why;
      if (auto text = fs::read_file(path, kMaxSettingsFileBytes); !text) {
        why = text.error().message;
      } else if (auto file = parse_panel_file(*text); !file) {
        why = file.error().message;
      } else {
        if (!apply_panel_file(panel, *file)) {
          files_log().warn("settings: {} names another panel kind; ignored", path.string());
        }
        continue;
      }
      files_log().error("settings: {} is not usable ({})", path.string(), why);
      keep_broken_file(path);
    }
  }
  return result;
}

void write_defaults_file(const stdfs::path& path, const settings::SettingsFile& file) {
  if (Status st = write_settings_file(path, file); !st) {
    files_log().warn("settings: cannot write defaults to {}: {}", path.string(), st.error().message);
  }
}

// ---- Writing ----

namespace {

Status write_text_file(const stdfs::path& path, std::string_view body, fs::FileOps& ops) {
  if (is_protected_file(path)) return {};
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
  return write_text_file(path, *body, ops);
}

Status write_settings_files(const stdfs::path& dir, const settings::Settings& s, fs::FileOps& ops) {
  if (Status st = make_dir(dir); !st) return st;
  const stdfs::path panels = dir / "panels";
  if (Status st = make_dir(panels); !st) return st;

  settings::WorkspaceLayoutSettings workspace = s.workspace;
  std::set<uint64_t> written;
  for (auto& window : workspace.windows) {
    for (auto& panel : window.panels) {
      auto file = extract_panel_file(panel);
      if (!file) continue;
      auto table = settings::write_as(*file);
      if (!table) return Error(ErrorKind::Io, table.error().message);
      std::string body = settings::toml_render(*table->as_table());
      if (Status st = write_text_file(panel_file_path(dir, panel.id), body, ops); !st) return st;
      written.insert(panel.id);
      remove_panel_overrides(panel);
    }
  }
  settings::SettingsFile ws;
  ws.workspace = std::move(workspace);
  if (Status st = write_settings_file(dir / "workspace.toml", ws, ops); !st) return st;
  remove_stale_panel_files(panels, written);

  for (const auto& e : AREA_FILES) {
    if (e.kind == SettingsFileKind::Workspace) continue;
    if (Status st = write_settings_file(settings_file_path(dir, e), settings_file_for_kind(s, e.kind), ops); !st) {
      return st;
    }
  }
  if (Status st = make_dir(panels); !st) return st;
  for (const auto& e : PANEL_KIND_FILES) {
    if (Status st = write_settings_file(settings_file_path(dir, e), settings_file_for_kind(s, e.kind), ops); !st) {
      return st;
    }
  }
  return {};
}

}  // namespace korvid::settings
