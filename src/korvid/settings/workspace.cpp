/*
 * Maps the workspace records to their TOML keys and looks through a parsed layout for signs that
 * part of it is absent. The check walks the raw TOML tree and not the records, because a record
 * filled with defaults no longer shows which keys were in the file. It goes from the workspace
 * table to each window, then to the window's panels and dock tree, and returns the first gap found
 * as text that names the place. Empty means that no gap was found.
 */
#include "korvid/settings/workspace.h"

#include <fmt/format.h>

#include <initializer_list>
#include <set>

#include "korvid/settings/kit.h"

namespace korvid::settings {

const RecordDesc<AccountRef>& record_desc(const AccountRef*) {
  static const RecordDesc<AccountRef> d("AccountRef", {
                                                          field("connection", &AccountRef::connection).required(),
                                                          field("account", &AccountRef::account).required(),
                                                      });
  return d;
}

const RecordDesc<PanelSettings>& record_desc(const PanelSettings*) {
  using R = PanelSettings;
  static const RecordDesc<R> d("PanelSettings",
                               {
                                   field("id", &R::id).required(),
                                   field("kind", &R::kind).required(),
                                   field("symbol", &R::symbol).required(),
                                   field("tick_group", &R::tick_group),
                                   field("header_hidden", &R::header_hidden),
                                   field("account", &R::account),
                                   field("dom_settings", &R::dom_settings),
                                   field("tape_settings", &R::tape_settings),
                                   field("chart_settings", &R::chart_settings),
                                   field("heatmap_settings", &R::heatmap_settings),
                                   field("bubble_dom_settings", &R::bubble_dom_settings),
                                   field("trading_settings", &R::trading_settings),
                                   field("notes_text", &R::notes_text).write_if([](const auto&) { return false; }),
                               });
  return d;
}

const RecordDesc<GeomSettings>& record_desc(const GeomSettings*) {
  using R = GeomSettings;
  static const RecordDesc<R> d("GeomSettings", {
                                                   field("x", &R::x).required(),
                                                   field("y", &R::y).required(),
                                                   field("width", &R::width).required(),
                                                   field("height", &R::height).required(),
                                                   field("maximized", &R::maximized),
                                               });
  return d;
}

const RecordDesc<WindowSettings>& record_desc(const WindowSettings*) {
  using R = WindowSettings;
  // `content` and `dock_tree` are two separate members, not one with an alias, so a reader of this
  // record has to choose between them; window_gap prefers `content`.
  static const RecordDesc<R> d("WindowSettings",
                               {
                                   field("id", &R::id).required(),
                                   field("name", &R::name),
                                   field("symbol", &R::symbol),
                                   field("kind", &R::kind),
                                   field("geom", &R::geom),
                                   field("panels", &R::panels),
                                   field("content", &R::content),
                                   field("dock_tree", &R::dock_tree),
                                   field("popped_out", &R::popped_out).write_if([](const bool& b) { return b; }),
                                   field("popped_window_x", &R::popped_window_x),
                                   field("popped_window_y", &R::popped_window_y),
                                   field("popped_window_w", &R::popped_window_w),
                                   field("popped_window_h", &R::popped_window_h),
                               });
  return d;
}

const RecordDesc<WorkspaceLayoutSettings>& record_desc(const WorkspaceLayoutSettings*) {
  using R = WorkspaceLayoutSettings;
  // The aliases are repeated by hand in workspace_layout_gap, through either(). A key renamed here
  // needs the same pair there, or layouts with the old key would be reported as having a gap.
  static const RecordDesc<R> d("WorkspaceLayoutSettings",
                               {
                                   field("name", &R::name),
                                   field("active_window", &R::active_window).alias("active_layer"),
                                   field("windows", &R::windows).alias("layers"),
                                   field("window_count", &R::window_count),
                               });
  return d;
}

// ---- Gaps of a stored layout ----

namespace {

using Gap = std::optional<std::string>;

// The new key wins whenever it is present, even if its value has the wrong type; the old one is
// then not tried. Null when both are absent.
const TomlValue* either(const TomlTable& t, std::string_view key, std::string_view old_key) {
  const TomlValue* v = t.find(key);
  return v ? v : t.find(old_key);
}

// An absent key and a value that is not an array both come out as null, so callers need one test
// for the two.
const TomlArray* array_of(const TomlValue* v) { return v ? v->as_array() : nullptr; }

// Looks at presence only, not at the type of the value, and reports the first absent key in the
// order listed.
Gap missing(const TomlTable& t, std::initializer_list<std::string_view> keys, std::string_view where) {
  for (std::string_view k : keys) {
    if (!t.find(k)) return fmt::format("{} has no `{}`", where, k);
  }
  return std::nullopt;
}

// Panel ids a dock tree names that are not `held`: the program writes only its window's own.
Gap foreign_id(const TomlValue* v, const std::set<int64_t>& held, const std::string& where) {
  const int64_t* id = v ? v->as_int() : nullptr;
  // An absent or non-integer id is no gap here: this reports only an id that can be read and is
  // not in `held`.
  if (!id || held.count(*id)) return std::nullopt;
  return fmt::format("{} names panel {}, which the window does not hold", where, *id);
}

// Tables only: the positional forms are never written, and their reader checks their length.
Gap dock_gap(const TomlValue& v, const std::set<int64_t>& held, const std::string& where) {
  const TomlTable* t = v.as_table();
  const TomlValue* type = t ? t->find("type") : nullptr;
  const std::string* text = type ? type->as_string() : nullptr;
  // A node that is no table, or has no text under `type`, is passed over without a mark, and so is
  // a type other than the three handled below.
  if (!text) return std::nullopt;
  if (*text == "leaf") return foreign_id(t->find("panel_id"), held, where);
  if (*text == "tabs") {
    if (const TomlArray* tabs = array_of(t->find("tabs"))) {
      for (const TomlValue& id : *tabs) {
        if (Gap g = foreign_id(&id, held, where)) return g;
      }
    }
    return missing(*t, {"active"}, where);
  }
  if (*text != "split") return std::nullopt;
  const TomlArray* ratios = array_of(t->find("ratios"));
  const TomlArray* children = array_of(t->find("children"));
  if (!ratios || !children) return std::nullopt;
  // A list cut short shows up as a mismatch: three ratios with two children give "window 1 content
  // holds 2 parts for 3 ratios".
  if (children->size() != ratios->size()) {
    return fmt::format("{} holds {} parts for {} ratios", where, children->size(), ratios->size());
  }
  for (size_t i = 0; i < children->size(); ++i) {
    // Recurses with the path extended, so a nested gap can be located: "window 1 content part 2
    // part 1" is the first child of the second child of the root. Parts count from 1.
    if (Gap g = dock_gap((*children)[i], held, fmt::format("{} part {}", where, i + 1))) return g;
  }
  return std::nullopt;
}

Gap window_gap(const TomlTable& w, const std::string& where) {
  // These keys are not marked required in the descriptor, so their absence has to be noticed here.
  // An empty panel list does not count as absent, since toml_render writes an empty array as [].
  if (Gap g = missing(w, {"name", "symbol", "kind", "panels"}, where)) return g;
  // A window without `geom` is accepted, as the member is optional; only a `geom` table that is
  // there must be complete.
  if (const TomlValue* geom = w.find("geom"); geom && geom->as_table()) {
    if (Gap g = missing(*geom->as_table(), {"maximized"}, where + " geom")) return g;
  }
  const TomlArray* panels = array_of(w.find("panels"));
  // A window without panels needs no dock tree, so the check ends here.
  if (!panels || panels->empty()) return std::nullopt;
  // Filled from all panels before the tree is walked, because a leaf may name any panel of the
  // window, whatever its place in the list.
  std::set<int64_t> held;
  for (size_t i = 0; i < panels->size(); ++i) {
    const TomlTable* p = (*panels)[i].as_table();
    // Skipped entries still count in the numbering, so "panel 3" is the third element of the
    // array.
    if (!p) continue;
    if (Gap g = missing(*p, {"tick_group", "header_hidden"}, fmt::format("{} panel {}", where, i + 1))) return g;
    if (const TomlValue* id = p->find("id"); id && id->as_int()) held.insert(*id->as_int());
  }
  const TomlValue* tree = either(w, "content", "dock_tree");
  if (!tree) return where + " has panels but no `content`";
  return dock_gap(*tree, held, where + " content");
}

}  // namespace

std::optional<std::string> workspace_layout_gap(const TomlTable& document) {
  const TomlValue* section = document.find("workspace");
  const TomlTable* ws = section ? section->as_table() : nullptr;
  // A `workspace` value that is not a table gets the same text as an absent one.
  if (!ws) return "no `workspace` table";
  if (Gap g = missing(*ws, {"name"}, "workspace")) return g;
  if (!either(*ws, "active_window", "active_layer")) return "workspace has no `active_window`";
  const TomlArray* windows = array_of(either(*ws, "windows", "layers"));
  if (!windows) return "workspace has no `windows`";
  for (size_t i = 0; i < windows->size(); ++i) {
    const TomlTable* w = (*windows)[i].as_table();
    if (!w) continue;
    if (Gap g = window_gap(*w, fmt::format("window {}", i + 1))) return g;
  }
  // Catches a file that ends exactly between two windows, where every window left is complete. The
  // count can serve for this because toml_render puts plain keys ahead of arrays of tables, so it
  // stands before the windows although the descriptor lists it last.
  const TomlValue* count = ws->find("window_count");
  const int64_t* written = count ? count->as_int() : nullptr;
  // The sign is tested before the cast, since -1 as uint64_t would exceed any size. Only too few
  // windows are a gap: a count of 3 with 2 windows is reported, 2 with 3 is not. Without an
  // integer count nothing is compared.
  if (written && *written >= 0 && static_cast<uint64_t>(*written) > windows->size()) {
    return fmt::format("written with {} windows, holds {}", *written, windows->size());
  }
  return std::nullopt;
}

}  // namespace korvid::settings
