/*
 * Turns the accessibility snapshot store into JSON and keeps a file in step with it.
 * a11y_dump_maybe_write decides whether a write is due and needed, and a11y_dump_due tells the
 * loop when to call again. Both work from the caller's A11yDumpWriter, whose pending flag is only
 * cleared here; it has to be set elsewhere when the store changes.
 */
#include "korvid/ui/app/frame/a11y_dump.h"

#include <cstdlib>
#include <fstream>

#include "korvid/ui/a11y/bridge.h"
#include "korvid/ui/app/frame/frame.h"
#include "korvid/util/log.h"

namespace korvid::ui::app {

namespace {

constexpr auto kDumpEvery = std::chrono::milliseconds(500);

bool same_store(const std::vector<a11y::A11yWindowSnapshot>& a, const std::vector<a11y::A11yWindowSnapshot>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!a11y::a11y_same_content(a[i], b[i])) return false;
  }
  return true;
}

}  // namespace

std::vector<A11ySurfaceSnapshot> a11y_surfaces_of(const std::vector<a11y::A11yWindowSnapshot>& store) {
  std::vector<A11ySurfaceSnapshot> out;
  for (const auto& s : store) {
    A11ySurfaceSnapshot o;
    o.surface = s.title;
    o.os = s.key_index;
    o.seq = s.seq;
    for (const auto& n : s.nodes)
      o.nodes.push_back({n.role, n.label, n.value, {n.bounds.x0, n.bounds.y0, n.bounds.x1, n.bounds.y1}, n.clickable});
    out.push_back(std::move(o));
  }
  return out;
}

bool a11y_dump_maybe_write(A11yDumpWriter& w, Instant now, bool force) {
  if (!w.path_read) {
    w.path_read = true;
    const char* p = std::getenv("KORVID_A11Y_DUMP");
    if (p != nullptr && *p != '\0') w.path = std::filesystem::path(p);
  }
  if (!w.path) {
    w.pending = false;
    return false;
  }
  bool due = !w.last_write || force || now - *w.last_write >= kDumpEvery;
  // Pending is left as it is, so a11y_dump_due still reports the wake time. After a write at 10.0
  // s, a call at 10.3 s stops here and 10.5 s is due.
  if (!due) return false;
  auto store = a11y::a11y_tree_snapshot();
  if (w.last_write && same_store(store, w.written)) {
    w.pending = false;
    return false;
  }
  std::string text;
  if (Status st = a11y_dump_json(a11y_surfaces_of(store), text); !st) return false;
  text += '\n';
  std::filesystem::path tmp = *w.path;
  tmp += ".tmp";
  auto& lg = log::get("korvid::ui::a11y");
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << text;
    // Flushed before the test, so an error in writing buffered text is seen before the rename. The
    // block then closes the file.
    f.flush();
    if (!f) {
      lg.warn("a11y dump {}: not written", w.path->string());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, *w.path, ec);
  if (ec) {
    lg.warn("a11y dump {}: {}", w.path->string(), ec.message());
    return false;
  }
  // Recorded only after the rename succeeds, so a failed write does not count as done and is tried
  // again.
  w.last_write = now;
  w.written = std::move(store);
  ++w.writes;
  w.pending = false;
  return true;
}

std::optional<Instant> a11y_dump_due(const A11yDumpWriter& w) {
  if (!w.pending || !w.path) return std::nullopt;
  // Nothing written yet: a default Instant stands for a time already reached.
  if (!w.last_write) return Instant{};
  return *w.last_write + kDumpEvery;
}

}  // namespace korvid::ui::app
