#include "korvid/ui/app/windows/x11_errors.h"

#include <array>
#include <mutex>
#include <set>
#include <tuple>

#include "korvid/util/log.h"

// Last: Xlib's macros stay out of the headers above.
#include <X11/Xlib.h>

namespace korvid::ui::app {

namespace {

std::mutex told_mutex;
std::set<std::tuple<int, int, int>> told;  // each kind of error is said once
constexpr size_t kKindsTold = 64;

int on_error(Display* d, XErrorEvent* e) {
  {
    std::lock_guard lock(told_mutex);
    if (told.size() >= kKindsTold || !told.emplace(e->request_code, e->minor_code, e->error_code).second) return 0;
  }
  std::array<char, 160> text{};
  XGetErrorText(d, e->error_code, text.data(), static_cast<int>(text.size()));
  log::get("korvid::ui::x11")
      .warn("x11: {} (request {}.{}, resource 0x{:x}); the program goes on (said once for this kind)", text.data(),
            static_cast<int>(e->request_code), static_cast<int>(e->minor_code), e->resourceid);
  return 0;
}

}  // namespace

void x11_errors_logged() { XSetErrorHandler(on_error); }

}  // namespace korvid::ui::app
