#include "korvid/ui/input/clipboard.h"

#include <SDL.h>

#include "korvid/util/utf8.h"

namespace korvid::ui::input {

namespace {

class SdlClipboard final : public Clipboard {
 public:
  std::optional<std::string> read_text() override {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || SDL_HasClipboardText() != SDL_TRUE) return std::nullopt;
    char* raw = SDL_GetClipboardText();
    if (raw == nullptr) return std::nullopt;
    std::string out = utf8_repaired(raw);
    SDL_free(raw);
    return out;
  }
  bool copy_text(std::string_view text) override {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 || !utf8::is_valid(text)) return false;
    // The clipboard takes text up to its first NUL.
    std::string owned(text.substr(0, text.find('\0')));
    return SDL_SetClipboardText(owned.c_str()) == 0;
  }
};

}  // namespace

std::shared_ptr<Clipboard> system_clipboard() { return std::make_shared<SdlClipboard>(); }

std::string utf8_repaired(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    if (utf8::decode(text, pos)) {
      out.append(text.substr(start, pos - start));
    } else {
      out += "\xEF\xBF\xBD";
      pos = start + 1;
    }
  }
  return out;
}

}  // namespace korvid::ui::input
