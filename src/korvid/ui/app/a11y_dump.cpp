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

std::vector<A11yNode> window_a11y_nodes(App& app, uint64_t window_id, const FrameInput& in) {
  std::vector<A11yNode> out;
  const float W = in.width, H = in.height;
  out.push_back({"window", in.is_main ? "KORVID" : in.title, {0, 0, W, H}, false});
  if (in.has_title_bar || in.is_main) {
    const char* names[] = {"Свернуть окно", "Развернуть окно", "Закрыть окно"};
    for (int i = 0; i < 3; ++i) {
      out.push_back({"button", names[i],
                     {W - kWindowButtonWidth * static_cast<float>(3 - i), 0, kWindowButtonWidth, render::kTitleBarHeight},
                     true});
    }
  }
  if (in.is_main) {
    float y0 = status_bar_top(H);
    out.push_back({"status", "Status bar", {0, y0, W, std::max(H - y0, 1.0f)}, false});
    auto chips = status_bar_chips(app);
    for (const auto& s : status_bar_layout(app, W, H, chips)) {
      const StatusChip& c = chips[s.index];
      out.push_back({"button", c.label + " — " + chip_state_text(c.state), {s.x, s.y, s.w, s.h}, true});
    }
  }
  auto ws = app.handles.workspace->read();
  if (!ws.poisoned()) {
    if (const model::WindowState* w = ws->window_by_id(window_id)) {
      for (const auto& f : window_panel_frames(*w, render::dock_area_rect(W, H, in.is_main, in.has_title_bar)))
        out.push_back({"pane", "Panel " + f.title, f.rect, false});
    }
  }
  return out;
}

void a11y_publish(App& app, uint64_t os_id, uint64_t window_id, const FrameInput& in) {
  const char* path = std::getenv("KORVID_A11Y_DUMP");
  if (path == nullptr || *path == '\0') return;
  boost::json::array nodes;
  double scale = 1.0;
  if (auto it = app.windows.os_windows.find(os_id); it != app.windows.os_windows.end() && it->second.scale_factor > 0)
    scale = it->second.scale_factor;
  for (const auto& n : window_a11y_nodes(app, window_id, in)) {
    boost::json::object o;
    o["role"] = n.role;
    o["label"] = n.label;
    o["pressable"] = n.pressable;
    // Physical pixels, whole.
    auto px = [&](float v) { return saturating_round<int64_t>(static_cast<double>(v) * scale); };
    o["bounds"] = boost::json::array{px(n.bounds.x), px(n.bounds.y), px(n.bounds.w), px(n.bounds.h)};
    nodes.push_back(std::move(o));
  }
  std::string surface_title = in.is_main ? "KORVID" : "KORVID — " + in.title;
  boost::json::object surface;
  surface["surface"] = surface_title;
  surface["os"] = os_id;
  surface["nodes"] = std::move(nodes);
  std::string text = boost::json::serialize(surface);
  if (app.a11y_surfaces[os_id] == text) return;
  app.a11y_surfaces[os_id] = text;
  ++app.a11y_seq;
  // Surfaces of windows that are gone leave the snapshot.
  std::erase_if(app.a11y_surfaces, [&](const auto& e) { return !app.windows.workspace_of.count(e.first); });
  std::string doc = "{\"accessibility\": [";
  bool first = true;
  for (const auto& [id, s] : app.a11y_surfaces) {
    if (!first) doc += ", ";
    first = false;
    doc += s.substr(0, s.size() - 1) + ",\"seq\":" + std::to_string(app.a11y_seq) + "}";
  }
  doc += "]}\n";
  std::filesystem::path target(path);
  std::filesystem::path tmp = target;
  tmp += ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << doc;
    if (!f) {
      log::get("korvid::ui::a11y").warn("a11y dump {}: not written", target.string());
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, target, ec);
  if (ec) log::get("korvid::ui::a11y").warn("a11y dump {}: {}", target.string(), ec.message());
  app.a11y_written = std::move(doc);
}

}  // namespace korvid::ui::app
