// A clipboard in memory in place of the system's: what a test puts in `text` is what a paste reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "korvid/ui/input/clipboard.h"

namespace korvid::ui::app::testing {

struct MemClipboard final : input::Clipboard {
  std::optional<std::string> text;
  std::optional<std::string> read_text() override { return text; }
  bool copy_text(std::string_view t) override {
    text = std::string(t);
    return true;
  }
};

}  // namespace korvid::ui::app::testing
