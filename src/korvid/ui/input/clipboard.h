// The system clipboard as Unicode text. The application talks to it through this interface so
// tests can put a fake in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvid::ui::input {

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The clipboard's text as UTF-8 (broken sequences become U+FFFD); none when it holds no
  // text or cannot be read.
  virtual std::optional<std::string> read_text() = 0;
  // True only when the clipboard now holds `text`; text that is not UTF-8 is refused.
  virtual bool copy_text(std::string_view text) = 0;
};

// The shell's clipboard (needs the video subsystem; without it reads give none and copies
// fail).
std::shared_ptr<Clipboard> system_clipboard();

}  // namespace korvid::ui::input
