/*
 * Finds, reads, renders and lists the TOML template files of four panel kinds, and forms the
 * public entry points for them. Each kind has a codec that pairs it with the function building its
 * factory record. An entry point picks a codec, by kind at run time or by name where the record
 * type is fixed, and passes it with the resolved config path to the overload that takes a codec.
 * The templates_detail helpers report failures through Result, an empty optional or, when scanning
 * for broken files, a shorter list.
 */
#include "korvid/ui/model/templates.h"

#include <fmt/format.h>

#include "korvid/util/quote.h"

#include "korvid/common/config_dir.h"
#include "korvid/settings/settings.h"
#include "korvid/ui/model/panel_kind.h"
#include "korvid/ui/model/templates_engine.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::model {
namespace stdfs = std::filesystem;

// These names are directories on disk, so changing one cuts off the templates already stored
// there. The switch has no default label, which lets a compiler warn about an unhandled kind; a
// value outside the enum ends up as "dom".
std::string_view template_kind_dir_name(TemplateKind kind) {
  switch (kind) {
    case TemplateKind::Dom: return "dom";
    case TemplateKind::Tape: return "tape";
    case TemplateKind::Chart: return "chart";
    case TemplateKind::BubbleDom: return "bubble_dom";
  }
  return "dom";
}

// Takes the raw number of a panel kind; panels that have no templates give nullopt.
std::optional<TemplateKind> template_kind_for_panel(uint8_t panel_kind) {
  switch (static_cast<PanelKind>(panel_kind)) {
    case PanelKind::Dom: return TemplateKind::Dom;
    case PanelKind::Tape: return TemplateKind::Tape;
    case PanelKind::Chart: return TemplateKind::Chart;
    case PanelKind::BubbleDom: return TemplateKind::BubbleDom;
    default: return std::nullopt;
  }
}

// Stricter than template_path_in: ASCII letters, digits, '_' and '-' only, with no leading '-'.
// "my-dom_2" passes, "-x" and "a.b" do not.
bool is_valid_template_slug(std::string_view slug) {
  if (slug.empty() || slug.front() == '-') return false;
  for (char c : slug) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Drops the last component of config_path and builds beside it: "/a/config.toml" with Dom gives
// "/a/templates/dom". A bare file name gives a path relative to the working directory.
Result<stdfs::path> templates_dir_for(const stdfs::path& config_path, TemplateKind kind) {
  // An empty path or a root has no parent directory to build on.
  if (config_path.empty() || config_path == config_path.root_path()) {
    return Error(ErrorKind::NotFound, "config path has no parent");
  }
  return config_path.parent_path() / "templates" / std::string(template_kind_dir_name(kind));
}

Result<stdfs::path> templates_dir(TemplateKind kind) { return templates_dir_for(common::resolve_config_dir(), kind); }

// Accepts names that is_valid_template_slug refuses, such as "my dom" or "a.b". It only builds the
// path and does not look whether the file exists.
Result<stdfs::path> template_path_in(const stdfs::path& kind_dir, std::string_view slug) {
  // Slugs of existing files are taken as they are, but none may name a path outside the
  // kind's directory.
  if (slug.empty() || slug == "." || slug == ".." || slug.find('/') != std::string_view::npos ||
      slug.find('\\') != std::string_view::npos || slug.find('\0') != std::string_view::npos) {
    return templates_detail::invalid_slug(slug);
  }
  // The extension is added to the string, not set through the path, so dots in the slug survive:
  // "a.b" becomes "a.b.toml".
  return kind_dir / (std::string(slug) + ".toml");
}

namespace templates_detail {

Error invalid_data(std::string message) { return Error(ErrorKind::Invalid, std::move(message)); }

Error invalid_slug(std::string_view slug) {
  return Error(ErrorKind::Invalid, "invalid template slug: " + debug_quote(slug));
}

// Carries the kind Other, so the kind alone does not tell a caller that permission was the cause.
Error permission_denied(std::string message) { return Error(ErrorKind::Other, std::move(message)); }

// The `meta` table is required but its two keys are optional: an absent key keeps the default of
// TemplateMetaFile, while a value of the wrong type fails the whole read.
Result<TemplateMetaFile> read_meta_table(const settings::TomlTable& doc) {
  const settings::TomlValue* m = doc.find("meta");
  if (!m) return invalid_data("missing field `meta`");
  const settings::TomlTable* t = m->as_table();
  if (!t) return invalid_data("invalid type for `meta`, expected a table");
  TemplateMetaFile meta;
  // Pairs each key with the address of its member, so both go through the same checks and the
  // error can name the key.
  for (auto [key, field] : {std::pair{"is_factory", &meta.is_factory}, std::pair{"is_default", &meta.is_default}}) {
    const settings::TomlValue* v = t->find(key);
    if (!v) continue;
    const bool* b = v->as_bool();
    if (!b) return invalid_data(fmt::format("invalid type for `meta.{}`, expected a boolean", key));
    *field = *b;
  }
  return meta;
}

// The key names must match those read_meta_table looks up, or the flags would fall back to their
// defaults on the next read.
std::string render_template(const TemplateMetaFile& meta, settings::TomlValue settings_table) {
  settings::TomlTable m;
  m.add("is_factory", meta.is_factory);
  m.add("is_default", meta.is_default);
  settings::TomlTable root;
  root.add("meta", std::move(m));
  root.add("settings", std::move(settings_table));
  return settings::toml_render(root);
}

// The encoding is checked here, so text that is returned is valid UTF-8 and callers need not test
// it again.
Result<std::string> read_text(const stdfs::path& path) {
  auto text = fs::read_file(path, size_t{16} << 20);
  if (!text) return text.error();
  if (!utf8::is_valid(*text)) return invalid_data("stream did not contain valid UTF-8");
  return text;
}

// Calling this again is harmless: create_directories does not report directories that already
// exist as an error. It does fail when a plain file stands in the way.
Result<stdfs::path> kind_dir_created(const stdfs::path& config_path, TemplateKind kind) {
  auto dir = templates_dir_for(config_path, kind);
  if (!dir) return dir.error();
  std::error_code ec;
  stdfs::create_directories(*dir, ec);
  if (ec) return Error(ErrorKind::Io, dir->string() + ": " + ec.message());
  return dir;
}

// A directory that cannot be opened is an error here, while list_broken_template_stems returns an
// empty list for it. The stems come in directory order, which is unspecified.
Result<std::vector<std::string>> list_template_stems(const stdfs::path& dir) {
  std::error_code ec;
  stdfs::directory_iterator it(dir, ec);
  if (ec) return Error(ErrorKind::Io, dir.string() + ": " + ec.message());
  std::vector<std::string> stems;
  for (; it != stdfs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string name = it->path().filename().string();
    size_t dot = name.rfind('.');
    // Looks at the last dot only: "a.b.toml" gives "a.b", and "a.toml.broken" is passed over. A
    // dot at index 0 means ".toml" alone, which has no stem.
    if (dot == std::string::npos || dot == 0 || name.compare(dot + 1, std::string::npos, "toml") != 0) continue;
    // A name that is not valid UTF-8 is skipped without failing the listing.
    if (!utf8::is_valid(name)) continue;
    stems.push_back(name.substr(0, dot));
  }
  // A failed increment turns the iterator into the end iterator, so the loop can finish as if
  // complete. This test keeps a partial list from being returned as a full one.
  if (ec) return Error(ErrorKind::Io, dir.string() + ": " + ec.message());
  return stems;
}

std::vector<std::string> list_broken_template_stems(const stdfs::path& dir) {
  constexpr std::string_view kBroken = ".toml.broken";
  std::vector<std::string> stems;
  std::error_code ec;
  stdfs::directory_iterator it(dir, ec);
  // An error ends the scan and keeps the stems found so far.
  for (; !ec && it != stdfs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    // A later copy of the same file is "<stem>.toml.broken.N".
    if (size_t dot = name.rfind('.'); dot != std::string::npos && dot + 1 < name.size() &&
                                      name.find_first_not_of("0123456789", dot + 1) == std::string::npos) {
      // Cuts one numeric suffix, so "a.toml.broken.2" is then tested as "a.toml.broken".
      name.resize(dot);
    }
    // The size test drops a file named just ".toml.broken", whose stem would be empty.
    if (name.size() <= kBroken.size() || !name.ends_with(kBroken) || !utf8::is_valid(name)) continue;
    stems.push_back(name.substr(0, name.size() - kBroken.size()));
  }
  // "a.toml.broken" and "a.toml.broken.1" both give "a". std::unique removes only adjacent
  // repeats, so the sort has to come first.
  std::sort(stems.begin(), stems.end());
  stems.erase(std::unique(stems.begin(), stems.end()), stems.end());
  return stems;
}

// Any failure, a missing file included, gives nullopt.
std::optional<stdfs::file_time_type> modified_at(const stdfs::path& path) {
  std::error_code ec;
  auto t = stdfs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return t;
}

spdlog::logger& io_log() { return log::get("korvid::ui::model::templates::io"); }

}  // namespace templates_detail

// ---- The four kinds ----

namespace {

// Copies three sizes from the theme; the other members of PanelStyle, if it has them, keep their
// own defaults.
settings::PanelStyle default_style(const settings::Settings& s) {
  settings::PanelStyle style;
  style.row_height = s.theme.row_height;
  style.font_size_normal = s.theme.font_size_normal;
  style.font_size_small = s.theme.font_size_small;
  return style;
}

// The panel record type is part of each codec's type, so the four cannot share one variable or
// table; with_codec bridges that for callers who know the kind only at run time.
const TemplateCodec<settings::DomPanelSettings> kDomCodec{TemplateKind::Dom, factory_dom_panel_settings};
const TemplateCodec<settings::TapePanelSettings> kTapeCodec{TemplateKind::Tape, factory_tape_panel_settings};
const TemplateCodec<settings::ChartPanelSettings> kChartCodec{TemplateKind::Chart, factory_chart_panel_settings};
const TemplateCodec<settings::BubbleDomPanelSettings> kBubbleDomCodec{TemplateKind::BubbleDom,
                                                                      factory_bubble_dom_panel_settings};

// Runs `fn` with the codec of `kind`.
template <class F>
auto with_codec(TemplateKind kind, F fn) {
  // `fn` must accept all four codec types, and each call must return the same type, since `auto`
  // allows a single return type. Operations that return a panel record therefore name their codec
  // directly.
  switch (kind) {
    case TemplateKind::Tape: return fn(kTapeCodec);
    case TemplateKind::Chart: return fn(kChartCodec);
    case TemplateKind::BubbleDom: return fn(kBubbleDomCodec);
    // Dom leaves the switch to share the final return with values outside the enum, the same
    // fallback as template_kind_dir_name.
    case TemplateKind::Dom: break;
  }
  return fn(kDomCodec);
}

}  // namespace

namespace {

// A panel's factory record: its section and the style of the factory settings.
template <class Panel, class Section>
Panel factory_panel(Section settings::Settings::*from, Section Panel::*to) {
  // The section and the style come from one settings value, so they belong together.
  const settings::Settings s = settings::settings_default();
  Panel r;
  r.*to = s.*from;
  r.style = default_style(s);
  return r;
}

}  // namespace

// Section is deduced from both member pointers, so pairing a section with a panel member of
// another type does not compile. The same holds for the three functions below.
settings::DomPanelSettings factory_dom_panel_settings() {
  return factory_panel(&settings::Settings::dom, &settings::DomPanelSettings::dom);
}
settings::TapePanelSettings factory_tape_panel_settings() {
  return factory_panel(&settings::Settings::tape, &settings::TapePanelSettings::tape);
}
settings::ChartPanelSettings factory_chart_panel_settings() {
  return factory_panel(&settings::Settings::chart, &settings::ChartPanelSettings::chart);
}
settings::BubbleDomPanelSettings factory_bubble_dom_panel_settings() {
  return factory_panel(&settings::Settings::bubble_dom, &settings::BubbleDomPanelSettings::bubble_dom);
}

// The lambda calls the overload that takes a codec, not this function again. The config path is
// resolved on each call and not kept here.
Status ensure_default_template(TemplateKind kind) {
  return with_codec(kind, [](const auto& c) { return ensure_default_template(c, common::resolve_config_dir()); });
}
Result<std::vector<TemplateListEntry>> templates_list(TemplateKind kind) {
  return with_codec(kind, [](const auto& c) { return templates_list(c, common::resolve_config_dir()); });
}
Result<TemplateMetaFile> template_read_meta(TemplateKind kind, std::string_view slug) {
  return with_codec(kind, [&](const auto& c) { return template_read_meta(c, common::resolve_config_dir(), slug); });
}
Status template_delete(TemplateKind kind, std::string_view slug) {
  return with_codec(kind, [&](const auto& c) { return template_delete(c, common::resolve_config_dir(), slug); });
}
Status template_rename(TemplateKind kind, std::string_view old_slug, std::string_view new_slug) {
  return with_codec(
      kind, [&](const auto& c) { return template_rename(c, common::resolve_config_dir(), old_slug, new_slug); });
}
Status template_set_default(TemplateKind kind, std::string_view slug) {
  return with_codec(kind, [&](const auto& c) { return template_set_default(c, common::resolve_config_dir(), slug); });
}

// The four loads differ in return type, so each is a function of its own with a fixed codec.
Result<settings::DomPanelSettings> template_load_dom(std::string_view slug) {
  return template_load(kDomCodec, common::resolve_config_dir(), slug);
}
Result<settings::TapePanelSettings> template_load_tape(std::string_view slug) {
  return template_load(kTapeCodec, common::resolve_config_dir(), slug);
}
Result<settings::ChartPanelSettings> template_load_chart(std::string_view slug) {
  return template_load(kChartCodec, common::resolve_config_dir(), slug);
}
Result<settings::BubbleDomPanelSettings> template_load_bubble_dom(std::string_view slug) {
  return template_load(kBubbleDomCodec, common::resolve_config_dir(), slug);
}

// The two adjacent bools would still compile if swapped, so keep their order here and in the three
// saves below.
Status template_save_dom(std::string_view slug, bool f, bool d, const settings::DomPanelSettings& r) {
  return template_save(kDomCodec, common::resolve_config_dir(), slug, f, d, r);
}
Status template_save_tape(std::string_view slug, bool f, bool d, const settings::TapePanelSettings& r) {
  return template_save(kTapeCodec, common::resolve_config_dir(), slug, f, d, r);
}
Status template_save_chart(std::string_view slug, bool f, bool d, const settings::ChartPanelSettings& r) {
  return template_save(kChartCodec, common::resolve_config_dir(), slug, f, d, r);
}
Status template_save_bubble_dom(std::string_view slug, bool f, bool d, const settings::BubbleDomPanelSettings& r) {
  return template_save(kBubbleDomCodec, common::resolve_config_dir(), slug, f, d, r);
}

// No slug is passed on: the called overload gets just the codec and the config path.
Result<settings::DomPanelSettings> template_load_default_dom() {
  return template_load_default(kDomCodec, common::resolve_config_dir());
}
Result<settings::TapePanelSettings> template_load_default_tape() {
  return template_load_default(kTapeCodec, common::resolve_config_dir());
}
Result<settings::ChartPanelSettings> template_load_default_chart() {
  return template_load_default(kChartCodec, common::resolve_config_dir());
}
Result<settings::BubbleDomPanelSettings> template_load_default_bubble_dom() {
  return template_load_default(kBubbleDomCodec, common::resolve_config_dir());
}

}  // namespace korvid::ui::model
