/*
 * Converts a panel's drawings to TOML text and back, and moves that text to and from disk. Reading
 * takes two steps: the text becomes DrawingWire records, where the first wrong type or range fails
 * the whole file, and then each record becomes a ChartDrawing, where an unusable drawing is
 * skipped and an odd optional value is ignored or clamped. Saving runs the two steps backwards.
 * load_chart_drawings first looks for a file to take over by renaming, then reads, checks the
 * encoding, parses and converts; save_chart_drawings probes the existing file before it deletes or
 * replaces it.
 */
#include "korvid/ui/panels/chart/drawings_io.h"

#include <fcntl.h>

#include <cmath>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "korvid/common/config_dir.h"
#include "korvid/core/history_paths.h"
#include "korvid/settings/broken_files.h"
#include "korvid/settings/toml_value.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::panels::chart {

namespace stdfs = std::filesystem;
using settings::TomlArray;
using settings::TomlTable;
using settings::TomlValue;

namespace {

spdlog::logger& io_log() { return log::get("korvid::ui::model::chart_drawings_io"); }

Error broken(std::string what) { return Error(ErrorKind::Invalid, std::move(what)); }

// Integers count as numbers too, so `width = 2` reads the same as `width = 2.0`. NaN and infinity
// pass through here; drawing_from_wire drops them.
std::optional<double> number_of(const TomlValue& v) {
  if (const int64_t* i = v.as_int()) return static_cast<double>(*i);
  if (const auto* f = v.as_float()) return f->value;
  return std::nullopt;
}

// An integer key within [lo, hi]; absent gives none; a wrong type or range is an error.
template <class T>
Result<std::optional<T>> int_key(const TomlTable& t, std::string_view key, int64_t lo, int64_t hi) {
  const TomlValue* v = t.find(key);
  if (!v) return std::optional<T>{};
  const int64_t* i = v->as_int();
  if (!i) return broken(fmt::format("{} is not an integer", key));
  // The range is tested on the 64-bit value before the cast to T, so fill_alpha = 256 is an error
  // and does not wrap to 0. The bounds passed in must fit T.
  if (*i < lo || *i > hi) return broken(fmt::format("{} {} is out of range", key, *i));
  return std::optional<T>{static_cast<T>(*i)};
}

// Three outcomes, as in int_key and bool_key: an error for a wrong type, an empty optional for an
// absent key, else the value. Callers therefore test the Result first and the optional inside it
// second.
Result<std::optional<std::string>> string_key(const TomlTable& t, std::string_view key) {
  const TomlValue* v = t.find(key);
  if (!v) return std::optional<std::string>{};
  const std::string* s = v->as_string();
  if (!s) return broken(fmt::format("{} is not a string", key));
  return std::optional<std::string>{*s};
}

Result<std::optional<bool>> bool_key(const TomlTable& t, std::string_view key) {
  const TomlValue* v = t.find(key);
  if (!v) return std::optional<bool>{};
  const bool* b = v->as_bool();
  if (!b) return broken(fmt::format("{} is not a boolean", key));
  return std::optional<bool>{*b};
}

// Stops at the first bad key, and that error fails the whole file. Only `kind` and `points` are
// required; keys not looked up here are ignored.
Result<DrawingWire> wire_from_table(const TomlTable& t) {
  DrawingWire w;
  auto kind = string_key(t, "kind");
  if (!kind) return kind.error();
  if (!*kind) return broken("drawing without kind");
  w.kind = std::move(**kind);

  const TomlValue* points = t.find("points");
  if (!points) return broken("drawing without points");
  const TomlArray* outer = points->as_array();
  if (!outer) return broken("points is not an array");
  for (const TomlValue& p : *outer) {
    const TomlArray* inner = p.as_array();
    if (!inner) return broken("a point is not an array");
    // Numbers after the first two are ignored. An empty `points` array is accepted here, since the
    // least number of points depends on the kind and is checked in drawing_from_wire.
    if (inner->size() < 2) return broken("a point with fewer than two numbers");
    auto time = number_of((*inner)[0]);
    auto price = number_of((*inner)[1]);
    if (!time || !price) return broken("a point holds something else than numbers");
    w.points.emplace_back(*time, *price);
  }

  auto color = string_key(t, "color");
  if (!color) return color.error();
  w.color = std::move(*color);
  if (const TomlValue* v = t.find("width")) {
    auto n = number_of(*v);
    if (!n) return broken("width is not a number");
    w.width = static_cast<float>(*n);
  }
  // The content is not checked: an unknown line style stays in the record and leaves the style of
  // the new drawing unchanged later.
  auto line = string_key(t, "line");
  if (!line) return line.error();
  w.line = std::move(*line);
  auto fill = int_key<uint8_t>(t, "fill_alpha", 0, 255);
  if (!fill) return fill.error();
  w.fill_alpha = *fill;
  auto locked = bool_key(t, "locked");
  if (!locked) return locked.error();
  w.locked = *locked;
  auto hidden = bool_key(t, "hidden");
  if (!hidden) return hidden.error();
  w.hidden = *hidden;
  auto text = string_key(t, "text");
  if (!text) return text.error();
  w.text = std::move(*text);
  auto scale = int_key<uint32_t>(t, "profile_scale", 0, std::numeric_limits<uint32_t>::max());
  if (!scale) return scale.error();
  w.profile_scale = *scale;
  auto side = string_key(t, "profile_side");
  if (!side) return side.error();
  // Unlike kind, colour and line, this string is checked at once, because the record holds an enum
  // and has no place for an unknown word. Another word makes the whole file broken.
  if (*side) {
    if (**side == "right") {
      w.profile_side = ProfileSide::Right;
    } else if (**side == "left") {
      w.profile_side = ProfileSide::Left;
    } else {
      return broken(fmt::format("profile_side {} is neither right nor left", **side));
    }
  }
  return w;
}

// Mirrors wire_from_table: an empty optional writes no key and so reads back as empty. A key added
// to one of the two functions has to be added to the other.
TomlTable table_from_wire(const DrawingWire& w) {
  TomlTable t;
  t.add("kind", w.kind);
  TomlArray points;
  points.reserve(w.points.size());
  for (const auto& [time, price] : w.points) points.emplace_back(TomlArray{TomlValue::f64(time), TomlValue::f64(price)});
  t.add("points", std::move(points));
  if (w.color) t.add("color", *w.color);
  if (w.width) t.add("width", TomlValue::f32(*w.width));
  if (w.line) t.add("line", *w.line);
  if (w.fill_alpha) t.add("fill_alpha", int64_t{*w.fill_alpha});
  if (w.locked) t.add("locked", *w.locked);
  if (w.hidden) t.add("hidden", *w.hidden);
  if (w.text) t.add("text", *w.text);
  if (w.profile_scale) t.add("profile_scale", int64_t{*w.profile_scale});
  if (w.profile_side) t.add("profile_side", *w.profile_side == ProfileSide::Left ? "left" : "right");
  return t;
}

// Gives 0 to 15, or -1 for a character that is no hex digit; callers must test for -1 before they
// combine digits.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Nearest integer, halves away from zero, saturated to the signed 64-bit range.
int64_t anchor_time(double t) {
  double r = std::round(t);
  // The literal has no exact double and becomes 2^63, one past the largest int64_t. `>=` is
  // needed, as casting 2^63 itself would be undefined. NaN passes both tests, so callers must hand
  // in finite values only.
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

bool file_exists(const stdfs::path& p) {
  std::error_code ec;
  (void)stdfs::symlink_status(p, ec);
  // symlink_status does not follow links, so a link counts as existing even when its target is
  // gone. A lookup error counts as absent.
  return !ec && stdfs::exists(stdfs::symlink_status(p, ec));
}

Status create_dirs(const stdfs::path& dir) {
  std::error_code ec;
  stdfs::create_directories(dir, ec);
  if (ec) return fs::errno_error("create directory", dir, ec.value());
  return {};
}

// Sets a broken file aside and logs both lines; the set starts empty either way.
void set_broken_file_aside(const stdfs::path& path, fs::FileOps& ops, std::string_view why) {
  io_log().warn("chart drawings: {} is broken ({}); the set is empty", path.string(), why);
  auto kept = settings::set_aside_broken_file(path, ops);
  if (kept) {
    io_log().warn("chart drawings: broken file kept at {}", kept->string());
  } else {
    io_log().warn("chart drawings: cannot keep broken {}: {}", path.string(), kept.error().message);
  }
}

}  // namespace

Result<DrawingsFile> drawings_file_parse(std::string_view text) {
  auto doc = settings::toml_parse(text);
  // The parser's message is carried over under our own error kind.
  if (!doc) return broken(doc.error().message);
  DrawingsFile file;
  auto version = int_key<uint32_t>(*doc, "version", 0, std::numeric_limits<uint32_t>::max());
  if (!version) return version.error();
  if (!*version) return broken("no version");
  file.version = **version;
  // A file without any `drawing` is valid and gives an empty list; drawings_file_render writes
  // that form for an empty set.
  if (const TomlValue* list = doc->find("drawing")) {
    const TomlArray* arr = list->as_array();
    if (!arr) return broken("drawing is not an array of tables");
    file.drawing.reserve(arr->size());
    for (const TomlValue& v : *arr) {
      const TomlTable* t = v.as_table();
      if (!t) return broken("drawing is not an array of tables");
      auto w = wire_from_table(*t);
      // One malformed table fails the whole file, not just its own drawing.
      if (!w) return w.error();
      file.drawing.push_back(std::move(*w));
    }
  }
  return file;
}

std::string drawings_file_render(const DrawingsFile& file) {
  TomlTable root;
  root.add("version", int64_t{file.version});
  if (!file.drawing.empty()) {
    TomlArray list;
    list.reserve(file.drawing.size());
    for (const DrawingWire& w : file.drawing) list.emplace_back(table_from_wire(w));
    root.add("drawing", std::move(list));
  }
  return settings::toml_render(root);
}

std::optional<PackedRgba> parse_drawing_color(std::string_view text) {
  if (!utf8::is_valid(text)) return std::nullopt;
  std::string_view s = utf8::trim(text);
  // The length is in bytes: "#" and six digits. Short forms such as "#abc" and forms with alpha
  // are refused.
  if (s.size() != 7 || s[0] != '#') return std::nullopt;
  uint8_t c[3];
  for (int i = 0; i < 3; ++i) {
    // Pair i sits at 1 + 2i and 2 + 2i. For "#1a2b3c" the first pair is '1' and 'a', giving 1 * 16
    // + 10 = 26 for red.
    int hi = hex_digit(s[1 + 2 * i]);
    int lo = hex_digit(s[2 + 2 * i]);
    if (hi < 0 || lo < 0) return std::nullopt;
    c[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return render::packed_rgba(c[0], c[1], c[2], 255);
}

DrawingWire drawing_to_wire(const ChartDrawing& d) {
  DrawingWire w;
  w.kind = std::string(drawing_kind_key(d.kind));
  w.points.reserve(d.points.size());
  for (const DrawingPoint& p : d.points) w.points.emplace_back(static_cast<double>(p.time), p.price);
  w.color = fmt::format("#{:02x}{:02x}{:02x}", render::rgba_red(d.color), render::rgba_green(d.color),
                        render::rgba_blue(d.color));
  w.width = d.width;
  // Style 0 writes no key, 1 is "dash" and any other value is "dot", which reads back as 2.
  if (d.line == 1) {
    w.line = "dash";
  } else if (d.line != 0) {
    w.line = "dot";
  }
  // A value left out here comes back as whatever chart_drawing_new sets. The round trip holds only
  // while that function uses the same defaults as the comparisons here and for profile_side below.
  if (d.fill_alpha != kDrawingDefaultFillAlpha) w.fill_alpha = d.fill_alpha;
  if (d.locked) w.locked = true;
  if (d.hidden) w.hidden = true;
  if (d.text && !d.text->empty()) w.text = *d.text;
  // Clamped before the comparison, so 0 is treated as 1 and left out, and 250 is stored as 100.
  uint32_t scale = std::clamp<uint32_t>(d.profile_scale, 1, 100);
  if (scale != 1) w.profile_scale = scale;
  if (d.profile_side != default_profile_side(d.kind)) w.profile_side = d.profile_side;
  return w;
}

// Starts from a new drawing of the kind and overwrites only what the record holds and what passes
// its check, so a bad colour or width costs that value and not the drawing.
std::optional<ChartDrawing> drawing_from_wire(const DrawingWire& w, std::string_view chart_key) {
  auto kind = drawing_kind_from_key(w.kind);
  if (!kind) {
    io_log().warn("chart drawings {}: unknown kind {} skipped", chart_key, w.kind);
    return std::nullopt;
  }
  ChartDrawing d = chart_drawing_new(*kind);
  d.points.reserve(w.points.size());
  for (const auto& [time, price] : w.points) {
    // Dropped before the count below, so a two-point kind with one NaN price is left with one
    // point and skipped. It also keeps NaN away from anchor_time.
    if (!std::isfinite(time) || !std::isfinite(price)) continue;
    d.points.push_back({anchor_time(time), price});
  }
  if (d.points.size() < drawing_kind_min_points(*kind)) {
    io_log().warn("chart drawings {}: a {} with {} point(s) skipped", chart_key, drawing_kind_name(*kind),
                  d.points.size());
    return std::nullopt;
  }
  if (w.color) {
    if (auto c = parse_drawing_color(*w.color)) d.color = *c;
  }
  // Zero, negative and non-finite widths keep the new drawing's width; the others are clamped to
  // the permitted range.
  if (w.width && std::isfinite(*w.width) && *w.width > 0) d.width = drawing_width_clamped(static_cast<float>(*w.width));
  if (w.line == "dot") {
    d.line = 2;
  } else if (w.line == "dash") {
    d.line = 1;
  }
  if (w.fill_alpha) d.fill_alpha = *w.fill_alpha;
  d.locked = w.locked.value_or(false);
  d.hidden = w.hidden.value_or(false);
  if (w.text && !w.text->empty()) d.text = *w.text;
  // The file may hold any 32-bit value, so it is clamped again: 0 becomes 1 and 500 becomes 100.
  d.profile_scale = std::clamp<uint32_t>(w.profile_scale.value_or(1), 1, 100);
  if (w.profile_side) d.profile_side = *w.profile_side;
  return d;
}

Result<stdfs::path> chart_drawings_dir(const stdfs::path& config_path) {
  // A bare file name such as "ui.toml" has no parent, so there is no directory to put the drawings
  // in.
  if (!config_path.has_parent_path()) return Error(ErrorKind::NotFound, "config path has no parent");
  return korvid::common::config_dir_of(config_path) / "drawings";
}

Result<stdfs::path> chart_drawings_path(const stdfs::path& config_path, uint64_t panel_id, std::string_view chart_key) {
  auto dir = chart_drawings_dir(config_path);
  if (!dir) return dir.error();
  // The key becomes part of a file name, hence the sanitizing. The panel id keeps two panels on
  // the same instrument apart.
  return *dir / fmt::format("panel-{}-{}.toml", panel_id, core::sanitize_file_name(chart_key));
}

Result<stdfs::path> legacy_drawings_path(const stdfs::path& config_path, std::string_view chart_key) {
  auto dir = chart_drawings_dir(config_path);
  if (!dir) return dir.error();
  return *dir / (core::sanitize_file_name(chart_key) + ".toml");
}

Result<std::vector<ChartDrawing>> load_chart_drawings(const stdfs::path& config_path, uint64_t panel_id,
                                                      std::string_view chart_key, fs::FileOps& ops) {
  auto path = chart_drawings_path(config_path, panel_id, chart_key);
  if (!path) return path.error();
  if (!file_exists(*path)) {
    auto legacy = legacy_drawings_path(config_path, chart_key);
    if (!legacy) return legacy.error();
    // The older name carries no panel id, so the first panel to load the instrument takes the file
    // and later panels no longer find it. The new path is checked again because a rename would
    // replace a file there.
    if (file_exists(*legacy) && !file_exists(*path)) {
      auto dir = chart_drawings_dir(config_path);
      if (!dir) return dir.error();
      if (Status st = create_dirs(*dir); !st) return st.error();
      if (Status st = ops.rename(*legacy, *path); !st) {
        // Not fatal: the read below then decides, and a path with no file gives an empty list.
        io_log().warn("chart drawings: legacy import {}: {}", legacy->string(), st.error().message);
      } else {
        io_log().info("chart drawings: legacy {} imported for {}", legacy->string(), path->string());
      }
    }
  }
  auto text = fs::read_file(*path, kDrawingsFileMaxBytes, ops);
  if (!text) {
    if (text.error().kind == ErrorKind::NotFound) return std::vector<ChartDrawing>{};
    if (text.error().kind == ErrorKind::Invalid) {  // larger than the limit
      set_broken_file_aside(*path, ops, text.error().message);
      return std::vector<ChartDrawing>{};
    }
    return text.error();
  }
  // Checked before parsing, so a wrong encoding is logged as such and not as a syntax error.
  if (!utf8::is_valid(*text)) {
    set_broken_file_aside(*path, ops, "not UTF-8");
    return std::vector<ChartDrawing>{};
  }
  auto file = drawings_file_parse(*text);
  if (!file) {
    set_broken_file_aside(*path, ops, file.error().message);
    return std::vector<ChartDrawing>{};
  }
  std::vector<ChartDrawing> out;
  out.reserve(file->drawing.size());
  for (const DrawingWire& w : file->drawing) {
    // Skipped drawings leave no gap, so an index into the result can differ from the position in
    // the file.
    if (auto d = drawing_from_wire(w, chart_key)) out.push_back(std::move(*d));
  }
  return out;
}

Status save_chart_drawings(const stdfs::path& config_path, uint64_t panel_id, std::string_view chart_key,
                           const std::vector<ChartDrawing>& drawings, fs::FileOps& ops) {
  // The steps are in a fixed order: probe the file, then handle the empty list, then create the
  // directory. The probe comes first because it guards the deletion as well as the replacement.
  auto path = chart_drawings_path(config_path, panel_id, chart_key);
  if (!path) return path.error();
  // A file there that cannot be read was never loaded: replacing or deleting it would lose
  // its drawings.
  if (auto fd = ops.open(*path, O_RDONLY | O_CLOEXEC, 0); fd) {
    (void)ops.close(*fd);
  } else if (fd.error().kind != ErrorKind::NotFound) {
    return Error(ErrorKind::Io, fmt::format("chart drawings file {} cannot be read ({}); not replaced", path->string(),
                                            fd.error().message));
  }
  if (drawings.empty()) return ops.remove(*path);
  // Reached only when there is something to write, so clearing a chart creates no directory.
  auto dir = chart_drawings_dir(config_path);
  if (!dir) return dir.error();
  if (Status st = create_dirs(*dir); !st) return st;
  DrawingsFile file;
  file.drawing.reserve(drawings.size());
  for (const ChartDrawing& d : drawings) file.drawing.push_back(drawing_to_wire(d));
  return fs::write_file_atomic(*path, drawings_file_render(file), {}, ops);
}

}  // namespace korvid::ui::panels::chart
