/*
 * Builds a flat list of accessibility nodes for a window's frame, keeps the latest list per OS
 * window in the app and can mirror all of them to a JSON file. Publishing computes a new snapshot,
 * compares it with the stored one and stops there when nothing differs, so an idle window costs no
 * sequence number and no file access.
 */
#include "korvid/ui/app/a11y_dump.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <boost/json.hpp>

#include "korvid/ui/app/app.h"
#include "korvid/ui/app/frame.h"
#include "korvid/ui/app/status_bar.h"
#include "korvid/ui/render/geometry.h"
#include "korvid/util/log.h"
#include "korvid/util/numeric.h"

namespace korvid::ui::app {

std::vector<A11yNodeSnapshot> window_a11y_nodes(App& app, uint64_t window_id, const FrameInput& in, double scale) {
  std::vector<A11yNodeSnapshot> out;
  auto node = [&](std::string role, std::string label, render::Rect r, bool pressable) {
    // Each of the four numbers is rounded on its own, so x plus w may miss the rounded right edge
    // by one: x 1 and w 1 at scale 1.4 give 1 and 1, while the edge at 2.8 rounds to 3.
    auto px = [&](float v) { return static_cast<double>(saturating_round<int64_t>(static_cast<double>(v) * scale)); };
    out.push_back({std::move(role), std::move(label), std::nullopt, {px(r.x), px(r.y), px(r.w), px(r.h)}, pressable});
  };
  const float W = in.width, H = in.height;
  node("window", in.is_main ? "KORVID" : in.title, {0, 0, W, H}, false);
  if (in.has_title_bar || in.is_main) {
    const char* names[] = {"Свернуть окно", "Развернуть окно", "Закрыть окно"};
    for (int i = 0; i < 3; ++i) {
      // Counted from the right edge: i = 0 starts three button widths in, and i = 2 ends exactly
      // at W.
      node("button", names[i],
           {W - kWindowButtonWidth * static_cast<float>(3 - i), 0, kWindowButtonWidth, render::kTitleBarHeight}, true);
    }
  }
  if (in.is_main) {
    float y0 = status_bar_top(H);
    node("status", "Status bar", {0, y0, W, std::max(H - y0, 1.0f)}, false);
    auto chips = status_bar_chips(app);
    for (const auto& s : status_bar_layout(app, W, H, chips)) {
      // `index` points into `chips`, so the layout must be given this same vector.
      const StatusChip& c = chips[s.index];
      node("button", c.label + " — " + chip_state_text(c.state), {s.x, s.y, s.w, s.h}, true);
    }
  }
  auto ws = app.handles.workspace->read();
  if (!ws.poisoned()) {
    if (const model::WindowState* w = ws->window_by_id(window_id)) {
      for (const auto& f : window_panel_frames(*w, render::dock_area_rect(W, H, in.is_main, in.has_title_bar)))
        node("pane", "Panel " + f.title, f.rect, false);
    }
  }
  return out;
}

std::string a11y_dump_text(const std::vector<A11ySurfaceSnapshot>& surfaces) {
  boost::json::array list;
  for (const auto& s : surfaces) {
    boost::json::array nodes;
    for (const auto& n : s.nodes) {
      boost::json::object o;
      o["role"] = n.role;
      o["label"] = n.label;
      // The key is absent, not null, when a node has no value.
      if (n.value) o["value"] = *n.value;
      o["pressable"] = n.pressable;
      boost::json::array b;
      // Written as integers, so a bound appears as 48 and not in a floating-point form.
      for (double v : n.bounds) b.emplace_back(saturating_round<int64_t>(v));
      o["bounds"] = std::move(b);
      nodes.push_back(std::move(o));
    }
    boost::json::object surface;
    surface["surface"] = s.surface;
    surface["os"] = s.os;
    surface["nodes"] = std::move(nodes);
    surface["seq"] = s.seq;
    list.push_back(std::move(surface));
  }
  boost::json::object doc;
  doc["accessibility"] = std::move(list);
  return boost::json::serialize(doc) + "\n";
}

void a11y_publish(App& app, uint64_t os_id, uint64_t window_id, const FrameInput& in) {
  double scale = 1.0;
  if (auto it = app.windows.os_windows.find(os_id); it != app.windows.os_windows.end() && it->second.scale_factor > 0)
    scale = it->second.scale_factor;
  A11ySurfaceSnapshot snap;
  snap.surface = in.is_main ? "KORVID" : "KORVID — " + in.title;
  snap.os = os_id;
  snap.nodes = window_a11y_nodes(app, window_id, in, scale);
  auto& stored = app.a11y_surfaces[os_id];
  // The size test comes first because the loop indexes both lists by the new one's length. A
  // window's first snapshot differs from the empty stored entry by its surface name, so it gets
  // published.
  bool same = stored.surface == snap.surface && stored.nodes.size() == snap.nodes.size();
  for (size_t i = 0; same && i < snap.nodes.size(); ++i) {
    const auto &a = stored.nodes[i], &b = snap.nodes[i];
    same = a.role == b.role && a.label == b.label && a.value == b.value && a.bounds == b.bounds &&
           a.pressable == b.pressable;
  }
  if (same) return;
  // One counter serves all windows, so `seq` also orders changes between surfaces.
  snap.seq = ++app.a11y_seq;
  stored = std::move(snap);
  // Surfaces of windows that are gone leave the snapshot.
  std::erase_if(app.a11y_surfaces, [&](const auto& e) { return !app.windows.workspace_of.count(e.first); });

  const char* path = std::getenv("KORVID_A11Y_DUMP");
  if (path == nullptr || *path == '\0') return;
  std::vector<A11ySurfaceSnapshot> all;
  for (const auto& [id, s] : app.a11y_surfaces) all.push_back(s);
  std::filesystem::path target(path);
  std::filesystem::path tmp = target;
  tmp += ".tmp";
  {
    // The block closes the stream before the rename, so buffered text has left it by then. A write
    // failure seen here returns early and leaves the previous target in place.
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << a11y_dump_text(all);
    if (!f) {
      log::get("korvid::ui::a11y").warn("a11y dump {}: not written", target.string());
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (ec) log::get("korvid::ui::a11y").warn("a11y dump {}: {}", target.string(), ec.message());
}

}  // namespace korvid::ui::app
