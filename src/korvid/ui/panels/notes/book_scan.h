// The records of a notebook file as it stores them, before they become pages; and the quick
// reader of the file in the form the notebook writer gives it, which fills them straight from
// the bytes. Anything else in the file makes the quick reader decline, and the general TOML
// reader takes the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::ui::panels::notes {

struct StyleFile {
  std::optional<std::string> family;
  std::optional<float> size;
  std::optional<bool> bold, italic, underline;
  std::optional<std::string> color, highlight;
};
struct RunFile {
  std::string text;
  StyleFile style;
};
struct ParaFile {
  std::optional<std::string> align, list;
};
struct PageFile {
  uint64_t id = 0;
  std::optional<std::string> date;
  std::string ticker, caption, body;
  std::vector<RunFile> run;
  std::vector<ParaFile> para;
};

// The page records of a file exactly as the notebook writer lays it out (its header, its keys
// in its order, its string forms); none at the first byte that writer would not have written.
std::optional<std::vector<PageFile>> notebook_scan_written(std::string_view text);

}  // namespace korvid::ui::panels::notes
