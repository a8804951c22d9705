/*
 * Turns the text of theme.toml into a LauncherTheme, all or nothing: one known key with a bad
 * value discards the whole file in favour of the built-in theme. load_launcher_theme fetches and
 * checks the bytes, then parse_launcher_theme walks two tables that tie key names to theme
 * members, while read_color and read_number turn TOML nodes into values. The raised panel colour
 * is derived last, from whichever panel background came out.
 */
#include "launcher/theme.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <toml++/toml.h>

#include "korvid/ui/render/draw_list.h"
#include "korvid/util/log.h"
#include "korvid/util/utf8.h"

namespace korvid::launcher {
namespace {

// Pairs a key in the file with the member it sets, so one loop serves every colour. A new colour
// needs a row in the table below, or its key is ignored.
struct ColorKey {
  std::string_view name;
  PackedRgba LauncherTheme::*member;
};
constexpr ColorKey kColors[] = {
    {"background", &LauncherTheme::background},       {"panel_background", &LauncherTheme::panel_background},
    {"border", &LauncherTheme::border},               {"text_primary", &LauncherTheme::text_primary},
    {"text_secondary", &LauncherTheme::text_secondary}, {"text_muted", &LauncherTheme::text_muted},
    {"accent", &LauncherTheme::accent},               {"warning", &LauncherTheme::warning},
};
struct NumberKey {
  std::string_view name;
  float LauncherTheme::*member;
  bool font;  // a text size: only sizes the window's labels can be drawn at
};
constexpr NumberKey kNumbers[] = {
    {"corner_radius", &LauncherTheme::corner_radius, false},
    {"font_size_normal", &LauncherTheme::font_size_normal, true},
    {"font_size_large", &LauncherTheme::font_size_large, true},
};
// Beyond these every label of the fixed-size window is blank or cut away.
constexpr float kMinFontSize = 4, kMaxFontSize = 40;

// A text size of 40 passes and 40.5 fails; a corner radius need only be finite.
bool drawable(const NumberKey& k, float v) {
  if (!std::isfinite(v)) return false;
  return !k.font || (v >= kMinFontSize && v <= kMaxFontSize);
}

// as_integer converts nothing, so 255.0 is refused just like 256 or -1. Items after the fourth are
// ignored.
std::optional<PackedRgba> read_color(const toml::node& n) {
  const toml::array* a = n.as_array();
  if (a == nullptr || a->size() < 4) return std::nullopt;
  std::uint8_t c[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const auto* v = (*a)[i].as_integer();
    if (v == nullptr || v->get() < 0 || v->get() > 255) return std::nullopt;
    c[i] = static_cast<std::uint8_t>(v->get());
  }
  return rgba(c[0], c[1], c[2], c[3]);
}

std::optional<float> read_number(const toml::node& n) {
  // TOML keeps 13 and 13.0 as different types, so both are tried.
  if (const auto* i = n.as_integer()) return static_cast<float>(i->get());
  if (const auto* f = n.as_floating_point()) {
    double d = f->get();
    // Casting a finite double beyond the float range is undefined. Infinity and NaN go through the
    // cast and are turned down by drawable.
    if (std::isfinite(d) && std::fabs(d) > 3.4028234663852886e38) return std::nullopt;  // outside f32
    return static_cast<float>(d);
  }
  return std::nullopt;
}

}  // namespace

PackedRgba launcher_panel_raised(PackedRgba p) { return ui::render::tint_toward_white(p, 0.055f); }

std::optional<LauncherTheme> parse_launcher_theme(std::string_view text) {
  toml::table doc;
  try {
    doc = toml::parse(text);
  } catch (const std::exception&) {
    return std::nullopt;  // the reader's own text is not logged
  }
  LauncherTheme t;
  // Without a theme entry the defaults stay, but an entry that is not a table fails the file.
  if (const toml::node* theme = doc.get("theme")) {
    const toml::table* tab = theme->as_table();
    if (tab == nullptr) return std::nullopt;
    for (const auto& k : kColors) {
      if (const toml::node* n = tab->get(k.name)) {
        auto c = read_color(*n);
        if (!c) return std::nullopt;
        t.*k.member = *c;
      }
    }
    for (const auto& k : kNumbers) {
      if (const toml::node* n = tab->get(k.name)) {
        auto v = read_number(*n);
        if (!v || !drawable(k, *v)) return std::nullopt;
        t.*k.member = *v;
      }
    }
  }
  // Must follow the loops, since the file may have replaced panel_background. A panel_raised key
  // in the file has no effect.
  t.panel_raised = launcher_panel_raised(t.panel_background);
  return t;
}

LauncherTheme load_launcher_theme(const std::filesystem::path& config_dir) {
  const std::filesystem::path path = config_dir / "theme.toml";
  auto& log = log::get("KorvidLogin::theme");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buf;
  if (in) buf << in.rdbuf();
  std::string text = buf.str();
  // An empty but readable file passes here and parses to the defaults without a log line.
  if (!in || in.bad() || !utf8::is_valid(text)) {
    log.info("theme: {} нет, беру умолчания", path.string());
    return LauncherTheme{};
  }
  if (auto t = parse_launcher_theme(text)) return *t;
  log.warn("theme: {} не разобрался, беру умолчания", path.string());
  return LauncherTheme{};
}

}  // namespace korvid::launcher
