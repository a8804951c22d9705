/*
 * Turns an accessibility dump into JSON that gives the window's place and the content rectangle of
 * recognised panes in PNG pixels. The window node is found first, because pane coordinates are
 * shifted by its top-left corner and scaled by its size. A malformed pane is skipped, while bad
 * JSON or a window without usable bounds ends the whole call with nullopt.
 */
#include "rects.h"

#include <boost/json.hpp>

#include <cmath>
#include <vector>

namespace korvid::feed {

namespace {
// Logical units, so it is added to a pane's top before scaling: at scale 1.5 it removes 33 PNG
// pixels.
constexpr double kHeader = 22.0;

// Reads left, top, right, bottom. Callers index 0 to 3 unchecked, so anything but exactly four
// numbers gives nullopt.
std::optional<std::vector<double>> bounds_of(const boost::json::object& node) {
  const auto* b = node.if_contains("bounds");
  if (b == nullptr || !b->is_array() || b->as_array().size() != 4) return std::nullopt;
  std::vector<double> out;
  for (const auto& v : b->as_array()) {
    if (!v.is_number()) return std::nullopt;
    out.push_back(v.to_number<double>());
  }
  return out;
}

long px(double v) { return std::lround(v); }

// The chart-type button's label, alone or after the chart's name ("График BTCUSDT: Тип: Свечи").
bool names_type(std::string_view label, std::string_view type) {
  // The ": " before the type keeps a longer word that merely ends the same way from matching.
  // ends_with runs first, so the length subtraction cannot wrap.
  return label == type || (label.ends_with(type) && label.substr(0, label.size() - type.size()).ends_with(": "));
}
}  // namespace

std::optional<std::string> panel_rects_json(std::string_view dump, int screen_x, int screen_y, int png_w, int png_h) {
  boost::system::error_code ec;
  const boost::json::value root = boost::json::parse(dump, ec);
  if (ec || !root.is_object()) return std::nullopt;
  const auto* surfaces = root.as_object().if_contains("accessibility");
  if (surfaces == nullptr || !surfaces->is_array()) return std::nullopt;
  for (const auto& s : surfaces->as_array()) {
    if (!s.is_object()) continue;
    const auto& so = s.as_object();
    const auto* name = so.if_contains("surface");
    const auto* nodes = so.if_contains("nodes");
    if (name == nullptr || !name->is_string() || name->as_string() != "KORVID" || nodes == nullptr ||
        !nodes->is_array())
      continue;
    std::optional<std::vector<double>> window;
    for (const auto& n : nodes->as_array()) {
      if (n.is_object() && n.as_object().contains("role") && n.as_object().at("role") == "window") {
        // The first window node decides, even when its bounds turn out unusable.
        window = bounds_of(n.as_object());
        break;
      }
    }
    if (!window) return std::nullopt;
    const double lw = (*window)[2] - (*window)[0], lh = (*window)[3] - (*window)[1];
    // A window 1000 wide in a 1500-pixel PNG gives sx 1.5; an empty window falls back to 1.
    const double sx = lw > 0 ? png_w / lw : 1.0, sy = lh > 0 ? png_h / lh : 1.0;
    boost::json::array panels;
    for (const auto& n : nodes->as_array()) {
      if (!n.is_object()) continue;
      const auto& o = n.as_object();
      const auto* role = o.if_contains("role");
      const auto* label = o.if_contains("label");
      if (role == nullptr || *role != "pane" || label == nullptr || !label->is_string()) continue;
      const std::string_view text = label->as_string();
      std::string_view kind;
      for (std::string_view k : {"DOM", "Tape", "Heatmap", "Chart"}) {
        // Needs a space after the kind, so "Panel DOM 1" matches and "Panel DOM" does not.
        if (text.starts_with("Panel ") && text.substr(6).starts_with(k) && text.substr(6 + k.size()).starts_with(" "))
          kind = k;
      }
      const auto b = bounds_of(o);
      if (kind.empty() || !b) continue;
      const double x0 = (*b)[0] - (*window)[0], y0 = (*b)[1] - (*window)[1] + kHeader;
      const double x1 = (*b)[2] - (*window)[0], y1 = (*b)[3] - (*window)[1];
      // Drops a pane no taller than its header.
      if (!(y1 > y0) || !(x1 > x0)) continue;
      boost::json::object p;
      p["kind"] = kind;
      // A chart's type, from its chart-type button inside the panel.
      if (kind == "Chart")
        for (const auto& c : nodes->as_array()) {
          if (!c.is_object()) continue;
          const auto* cl = c.as_object().if_contains("label");
          const auto cb = bounds_of(c.as_object());
          if (cl == nullptr || !cl->is_string() || !cb) continue;
          const double cx = ((*cb)[0] + (*cb)[2]) / 2, cy = ((*cb)[1] + (*cb)[3]) / 2;
          // Compares in dump coordinates with the header included, half-open so that a centre on a
          // shared edge belongs to one pane.
          if (cx < (*b)[0] || cx >= (*b)[2] || cy < (*b)[1] || cy >= (*b)[3]) continue;
          const std::string_view t = cl->as_string();
          if (names_type(t, "Тип: Свечи")) p["type"] = "candles";
          if (names_type(t, "Тип: Кластеры")) p["type"] = "footprint";
        }
      // Written as x, y, width, height. Sizes are rounded separately from the origin, so x plus
      // width can differ by a pixel from the rounded right edge.
      p["rect"] = {px(x0 * sx), px(y0 * sy), px((x1 - x0) * sx), px((y1 - y0) * sy)};
      panels.push_back(std::move(p));
    }
    boost::json::object out;
    out["window"] = {screen_x, screen_y, png_w, png_h};
    out["panels"] = std::move(panels);
    return boost::json::serialize(out);
  }
  return std::nullopt;
}

}  // namespace korvid::feed
