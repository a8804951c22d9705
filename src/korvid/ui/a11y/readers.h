// Whether anyone reads the accessibility trees: the dump was asked for (KORVID_A11Y_DUMP names a
// file), or a bridge to a screen reader says one is connected. Frames build their trees only
// then; nobody else looks at them. Safe from any thread.
#pragma once

#include <filesystem>
#include <optional>

namespace korvid::ui::a11y {

// The file KORVID_A11Y_DUMP names now; none when it is unset or empty.
std::optional<std::filesystem::path> a11y_dump_file();

bool a11y_trees_wanted();
// A bridge's reader came (true) or went (false).
void a11y_set_trees_wanted(bool on);

}  // namespace korvid::ui::a11y
