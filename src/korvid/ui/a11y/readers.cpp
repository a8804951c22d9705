/*
 * Decides whether trees are needed from two sources, either of which suffices: an atomic flag set
 * by a bridge, and an environment variable read afresh on every call.
 */
#include "korvid/ui/a11y/readers.h"

#include <atomic>
#include <cstdlib>

namespace korvid::ui::a11y {

namespace {
std::atomic<bool> g_reader{false};
}

std::optional<std::filesystem::path> a11y_dump_file() {
  const char* p = std::getenv("KORVID_A11Y_DUMP");
  if (p == nullptr || *p == '\0') return std::nullopt;
  return std::filesystem::path(p);
}

bool a11y_trees_wanted() { return g_reader.load(std::memory_order_relaxed) || a11y_dump_file().has_value(); }

void a11y_set_trees_wanted(bool on) { g_reader.store(on, std::memory_order_relaxed); }

}  // namespace korvid::ui::a11y
