#include "korvid/settings/loader.h"

#include <fmt/format.h>

#include <signal.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <set>

#include <system_error>

#include <toml++/toml.h>

#include "korvid/common/config_dir.h"
#include "korvid/settings/keys.h"
#include "korvid/settings/seal.h"
#include "korvid/settings/hotkeys.h"
#include "korvid/settings/kit.h"
#include "korvid/settings/order_profile.h"
#include "korvid/settings/broken_files.h"
#include "korvid/settings/files.h"
#include "korvid/util/fileio.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::settings {
namespace stdfs = std::filesystem;

namespace {

spdlog::logger& factory_log() { return log::get("korvid::ui::model::settings::factory"); }
spdlog::logger& loader_log() { return log::get("korvid::ui::settings_loader"); }

std::string toml_error_text(const toml::parse_error& e) {
  const auto& at = e.source().begin;
  return fmt::format("{} at line {}, column {}", e.description(), at.line, at.column);
}

}  // namespace

const std::string_view FACTORY_FILE_HEADER =
    "# Заводские настройки KORVID. Файл создаёт сама программа; если его\n"
    "# удалить, он появится снова с этими же значениями.\n"
    "#\n"
    "# Первый запуск обезличен: пустой символ ниже — это «инструмент ещё не\n"
    "# выбран». Панели DOM и Tape открываются без тикера и подписываются\n"
    "# только после выбора инструмента в шапке панели.\n"
    "#\n"
    "# [workspace] symbol — заводской инструмент (дефолт --symbol). Меняйте\n"
    "# строку ниже — пересборка не нужна. Пустая строка законна и означает\n"
    "# «заводского инструмента нет».\n"
    "#\n";

stdfs::path factory_file_path(const stdfs::path& config_path) { return config_path.parent_path() / "factory.toml"; }

Result<std::string> read_factory_file(const stdfs::path& path) {
  auto text = fs::read_file(path, size_t{1} << 20);
  if (!text) return text.error();
  toml::table doc;
  try {
    doc = toml::parse(*text, path.string());
  } catch (const toml::parse_error& e) {
    return Error(ErrorKind::Invalid, toml_error_text(e));
  }
  const toml::node* ws = doc.get("workspace");
  if (!ws) return std::string();
  const toml::table* table = ws->as_table();
  if (!table) return Error(ErrorKind::Invalid, "invalid type for `workspace`, expected a table");
  const toml::node* sym = table->get("symbol");
  if (!sym) return std::string();
  const auto* str = sym->as_string();
  if (!str) return Error(ErrorKind::Invalid, "invalid type for `symbol`, expected a string");
  return std::string(utf8::trim(str->get()));
}

Status write_factory_file(const stdfs::path& path, std::string_view symbol) {
  std::string text(FACTORY_FILE_HEADER);
  text += "[workspace]\nsymbol = " + settings::toml_quote(symbol) + "\n";
  return write_file_atomic(path, text);
}

std::string load_factory_symbol(const stdfs::path& config_path) {
  stdfs::path path = factory_file_path(config_path);
  std::error_code ec;
  (void)stdfs::status(path, ec);
  if (ec) {
    if (Status st = write_factory_file(path, ""); st) {
      factory_log().info("factory: created {} (symbol={})", path.string(), "");
    } else {
      factory_log().warn("factory: cannot create {}: {}", path.string(), st.error().message);
    }
    return {};
  }
  auto sym = read_factory_file(path);
  if (!sym) {
    factory_log().error("factory: {} is not usable ({}); defaults until fixed", path.string(), sym.error().message);
    return {};
  }
  factory_log().info("factory: {} (symbol={})", path.string(), *sym);
  return std::move(*sym);
}

// ---- Connection key saving ----

namespace {

std::string trimmed(std::string_view s) { return utf8::is_valid(s) ? std::string(utf8::trim(s)) : std::string(s); }

bool exists_any(const stdfs::path& p) {
  std::error_code ec;
  (void)stdfs::status(p, ec);
  return !ec;
}

// The connections a damaged key file still names lose their keys for this run.
void note_keys_lost_in(const stdfs::path& key_file) {
  if (auto text = fs::read_file(key_file, size_t{16} << 20))
    for (uint64_t id : key_file_named_ids(*text)) note_keys_lost(key_file, id);
}

// A Binance pair in memory that only the key file keeps.
bool holds_pairs(const settings::Settings& s) {
  return std::any_of(s.connection.items.begin(), s.connection.items.end(), [](const settings::ConnectionSettings& c) {
    return c.kind == settings::ConnectionKind::Binance && !trimmed(c.api_key).empty() && !trimmed(c.api_secret).empty();
  });
}

// The settings record without its keys, written as every settings file.
Status write_without_keys(const stdfs::path& dir, const settings::Settings& s, fs::FileOps& ops, WriteOrder order) {
  settings::Settings copy = settings::settings_clone(s);
  for (auto& c : copy.connection.items) {
    c.api_key.clear();
    c.api_secret.clear();
  }
  return write_settings_files(dir, copy, ops, order);
}

}  // namespace

Status save_connection_secrets(const stdfs::path& config_path, const settings::Settings& s, fs::FileOps& ops,
                               WriteOrder order) {
  const stdfs::path dir = common::config_dir_of(config_path);
  const stdfs::path key_file = dir / "secrets.bin";
  auto store = secrets_file_from_json(key_file);
  if (!store && store.error().kind == ErrorKind::Invalid) {
    // A damaged key file would otherwise stop every save for good. Its sealed bytes are
    // kept beside it and the keys in memory sealed afresh.
    note_keys_lost_in(key_file);
    const stdfs::path aside = broken_copy_path(key_file);
    std::error_code ec;
    stdfs::rename(key_file, aside, ec);
    if (!ec) {
      note_set_aside(key_file, aside);
      store = secrets_file_from_json(key_file);
    }
  }
  if (!store) {
    // Never written over while it does not read, nor does it hold back the other files.
    loader_log().warn("settings: {} left as it is ({}); the other settings files are saved", key_file.string(),
                      store.error().message);
    note_key_file_unread(key_file, store.error(), true);
    if (Status st = write_without_keys(dir, s, ops, order); !st) return st;
    if (holds_pairs(s)) return Error(ErrorKind::Other, store.error().message + " (keys not kept)");
    return {};
  }
  std::set<uint64_t> seen;
  for (const auto& c : s.connection.items) {
    if (c.kind != settings::ConnectionKind::Binance) continue;
    seen.insert(c.id);
    KeyPair pair{trimmed(c.api_key), trimmed(c.api_secret)};
    if (pair.api_key.empty() || pair.api_secret.empty()) continue;
    auto it = store->pairs.find(c.id);
    if (it != store->pairs.end() && it->second == pair && !store->locked.count(c.id)) continue;
    store->put(c.id, std::move(pair));
  }
  std::set<uint64_t> stored;
  for (const auto& [id, pair] : store->pairs) stored.insert(id);
  stored.insert(store->locked.begin(), store->locked.end());
  for (uint64_t id : stored) {
    if (!seen.count(id)) store->forget(id);
  }
  if (Status st = exchange_keys_save(*store, ops); !st) return Error(ErrorKind::Other, st.error().message);
  for (const auto& [id, pair] : store->pairs) keys_regained(key_file, id);
  return write_without_keys(dir, s, ops, order);
}

// ---- Record upgrades ----

namespace {

uint32_t clamp_ma_period(uint32_t p) { return p < 3 ? 2 : (p >= 400 ? 400 : p); }

settings::IndicatorConfig moving_average(settings::MaKind kind, uint32_t period) {
  settings::IndicatorConfig c;
  c.kind = kind == settings::MaKind::Ema ? settings::IndicatorKind::Ema : settings::IndicatorKind::Sma;
  c.params.period = clamp_ma_period(period);
  c.pane = settings::IndicatorPane::Overlay;
  return c;
}

bool is_moving_average(settings::IndicatorKind k) {
  return k == settings::IndicatorKind::Sma || k == settings::IndicatorKind::Ema;
}

void upgrade_chart(settings::ChartSettings& chart) {
  migrate_chart_moving_averages(chart);
  migrate_chart_volume(chart);
}

}  // namespace

void migrate_chart_moving_averages(settings::ChartSettings& chart) {
  if (!chart.indicators.empty() || !chart.show_ma) return;
  chart.indicators.push_back(moving_average(chart.ma_kind, chart.ma_fast));
  chart.indicators.push_back(moving_average(chart.ma_kind, chart.ma_slow));
  chart.show_ma = false;
}

void migrate_chart_volume(settings::ChartSettings& chart) {
  if (!chart.show_volume) return;
  chart.show_volume = false;
  bool has_volume = std::any_of(chart.indicators.begin(), chart.indicators.end(),
                                [](const auto& i) { return i.kind == settings::IndicatorKind::Volume; });
  if (!has_volume) chart.indicators.push_back(settings::volume_indicator_default());
}

bool toggle_chart_moving_averages(settings::ChartSettings& chart) {
  auto& list = chart.indicators;
  auto first = std::find_if(list.begin(), list.end(), [](const auto& i) { return is_moving_average(i.kind); });
  if (first == list.end()) {
    list.push_back(moving_average(chart.ma_kind, chart.ma_fast));
    list.push_back(moving_average(chart.ma_kind, chart.ma_slow));
    return true;
  }
  first->visible = !first->visible;
  auto second = std::find_if(first + 1, list.end(), [](const auto& i) { return is_moving_average(i.kind); });
  if (second != list.end()) second->visible = !second->visible;
  return true;
}

void migrate_tape_window(settings::TapeSettings& tape) {
  if (tape.window_version != 0) return;
  if (tape.aggregate_window_ms == 500) tape.aggregate_window_ms = 10;
  tape.window_version = 1;
}

void migrate_bubble_dom_market_switches(settings::BubbleDomSettings& b) {
  if (b.market_switches_version != 0) return;
  b.market_close = true;
  b.market_reverse = true;
  b.market_buy = true;
  b.market_sell = true;
  b.market_switches_version = 1;
}

std::string order_profile_from_current(settings::BubbleDomSettings& b) {
  settings::bubble_dom_profile_save_current(b);
  return b.active_profile.value_or(std::string());
}

// ---- Loader ----

Result<settings::Settings> read_legacy_settings(const stdfs::path& path) {
  auto text = fs::read_file(path, size_t{64} << 20);
  if (!text) return text.error();
  return settings::parse_settings_ui_toml(*text);
}

void remove_leftover_master_keys(const stdfs::path& master_key) {
  if (master_key.empty()) return;
  const std::string prefix = master_key.filename().string() + ".new.";
  std::error_code ec;
  stdfs::directory_iterator it(master_key.parent_path(), ec);
  if (ec) return;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    std::string_view digits = std::string_view(name).substr(prefix.size());
    pid_t pid = 0;
    auto [p, perr] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (perr != std::errc() || p != digits.data() + digits.size() || pid <= 0) continue;
    // Another terminal of this user may be creating the key right now.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    std::error_code rm;
    if (stdfs::remove(it->path(), rm)) loader_log().info("settings: removed leftover {}", it->path().string());
  }
}

// Records of older versions upgraded in place: the global ones and each panel's own.
static void upgrade_records(settings::Settings& s) {
  upgrade_chart(s.chart);
  for (auto& w : s.workspace.windows) {
    for (auto& p : w.panels) {
      if (p.chart_settings) upgrade_chart(p.chart_settings->chart);
    }
  }
  migrate_bubble_dom_market_switches(s.bubble_dom);
  for (auto& w : s.workspace.windows) {
    for (auto& p : w.panels) {
      if (p.bubble_dom_settings) migrate_bubble_dom_market_switches(p.bubble_dom_settings->bubble_dom);
    }
  }
  migrate_tape_window(s.tape);
  for (auto& w : s.workspace.windows) {
    for (auto& p : w.panels) {
      if (p.tape_settings) migrate_tape_window(p.tape_settings->tape);
    }
  }
}

// Exchange keys: read only here, never written.
static void read_exchange_keys(const stdfs::path& dir, settings::Settings& s) {
  const stdfs::path key_file = dir / "secrets.bin";
  if (exists_any(key_file)) {
    auto store = secrets_file_from_json(key_file);
    if (!store) {
      loader_log().error("settings: secrets.bin не прочитан: {}", store.error().message);
      const bool damaged = store.error().kind == ErrorKind::Invalid;
      if (damaged) note_keys_lost_in(key_file);
      note_key_file_unread(key_file, store.error(), !damaged);
    } else {
      for (auto& c : s.connection.items) {
        if (c.kind != settings::ConnectionKind::Binance) continue;
        if (!trimmed(c.api_key).empty() && !trimmed(c.api_secret).empty()) continue;
        auto pair = exchange_keys_for_connection(*store, c.id);
        if (!pair) {
          loader_log().warn("settings: ключи подключения {} не читаются: {}", c.id, pair.error().message);
        } else if (*pair) {
          c.api_key = (*pair)->api_key;
          c.api_secret = (*pair)->api_secret;
        }
      }
    }
  }
}

settings::Settings load_settings(const stdfs::path& config_path, fs::FileOps& ops) {
  const stdfs::path dir = common::config_dir_of(config_path);
  remove_leftover_temp_files(dir);
  remove_leftover_master_keys(default_master_key_path());
  bool migrated = false;
  bool force_write = false;
  bool from_files = false;
  settings::Settings s;

  if (split_config_present(dir)) {
    loader_log().info("settings: loading {}", dir.string());
    if (exists_any(config_path)) {
      if (legacy_archive_staged(config_path)) {
        // A migration wrote every file and was stopped before the legacy file went.
        archive_legacy_settings(config_path, ops);
      } else {
        loader_log().warn("settings: {} is ignored; the split config is the home", config_path.string());
      }
    }
    s = read_settings_files(dir);
    from_files = true;
  } else if (exists_any(config_path)) {
    migrated = true;
    auto legacy = read_legacy_settings(config_path);
    if (legacy) {
      loader_log().info("settings: migrating {} to {}", config_path.string(), dir.string());
      s = std::move(*legacy);
    } else {
      keep_broken_file(config_path, ops);
      loader_log().error("Failed to parse settings: {}. Using defaults.", legacy.error().message);
      s = settings::settings_default();
    }
  } else if (std::any_of(std::begin(AREA_FILES), std::end(AREA_FILES),
                         [&](const SettingsFileEntry& e) { return exists_any(dir / std::string(e.name)); })) {
    s = read_settings_files(dir);
    from_files = true;
  } else {
    loader_log().info("Settings file not found: {}. Creating defaults.", config_path.string());
    s = settings::settings_default();
  }

  // Keys typed into a settings file by hand: sealed and taken out of the file by the write below.
  struct TypedKeys {
    uint64_t id;
    std::string name;
    bool sealed;  // a whole Binance pair; anything else is only taken out of the file
  };
  std::vector<TypedKeys> typed_keys;
  settings::connections_normalize(s.connection);
  if (from_files) {
    for (const auto& c : s.connection.items) {
      if (c.api_key.empty() && c.api_secret.empty()) continue;
      bool pair =
          c.kind == settings::ConnectionKind::Binance && !trimmed(c.api_key).empty() && !trimmed(c.api_secret).empty();
      typed_keys.push_back({c.id, c.name, pair});
    }
    force_write |= !typed_keys.empty();
  }

  settings::hotkeys_add_missing(s.hotkeys);

  upgrade_records(s);

  // Exchange keys: read only here, never written.
  read_exchange_keys(dir, s);

  if (!s.interface.scheme_chosen) {
    if (s.interface.scheme == settings::ColorScheme::Dark &&
        settings::theme_colors_are_default(settings::theme_colors(s.theme)) == settings::THEME_SCHEME_DARK) {
      settings::set_theme_colors(s.theme, settings::graphite_palette());
      s.interface.scheme = settings::ColorScheme::Graphite;
      loader_log().info("settings: the old Dark default migrated to Graphite");
      force_write = true;
    }
    s.interface.scheme_chosen = true;
  }

  if (force_write || migrated || !split_config_present(dir)) {
    if (migrated && exists_any(config_path)) {
      if (Status st = stage_legacy_archive(config_path, ops); !st) {
        loader_log().warn("settings: cannot archive {}: {}", config_path.string(), st.error().message);
      }
    }
    Status st = save_connection_secrets(config_path, s, ops, migrated ? WriteOrder::AreaFilesLast : WriteOrder::Normal);
    if (!st) {
      loader_log().warn("settings: cannot write the config: {}", st.error().message);
    } else {
      for (const TypedKeys& t : typed_keys) {
        if (t.sealed) {
          loader_log().info(
              "settings: the keys of connection {} ({}) typed into a settings file are sealed into "
              "secrets.bin; the file holds them no more",
              t.id, t.name);
        } else {
          loader_log().info(
              "settings: the key texts of connection {} ({}) in a settings file are not a pair to "
              "keep; removed from the file",
              t.id, t.name);
        }
      }
      if (migrated && exists_any(config_path)) archive_legacy_settings(config_path, ops);
    }
  }
  return s;
}

}  // namespace korvid::settings
