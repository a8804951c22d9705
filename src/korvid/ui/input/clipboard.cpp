#include "korvid/ui/input/clipboard.h"

#include <SDL.h>

#include "korvid/ui/input/x11_selection.h"
#include "korvid/util/utf8.h"

namespace korvid::ui::input {

namespace {

// Far above any page's limit: a paste beyond a page's room is refused with its notice.
constexpr size_t kMaxPasteBytes = size_t{64} << 20;

class SdlClipboard final : public Clipboard {
 public:
  std::optional<std::string> read_text() override {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return std::nullopt;
    if (SDL_HasClipboardText() != SDL_TRUE) {
      // A text another program sends in parts reads as none through SDL.
      const char* driver = SDL_GetCurrentVideoDriver();
      if (driver == nullptr || std::string_view(driver) != "x11") return std::nullopt;
      auto parts = x11_clipboard_text(std::chrono::milliseconds(2000), kMaxPasteBytes);
      if (!parts) return std::nullopt;
      return utf8::repaired(*parts);
    }
    char* raw = SDL_GetClipboardText();
    if (raw == nullptr) return std::nullopt;
    std::string out = utf8::repaired(raw);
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

}  // namespace korvid::ui::input
