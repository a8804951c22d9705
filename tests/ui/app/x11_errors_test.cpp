// An X protocol error a request earns does not end the program (Xlib's own handler would end this
// test's process): it is logged once for its kind.
#include "korvid/ui/app/windows/x11_errors.h"

#include <gtest/gtest.h>

#include <string>

#include "gl_env.h"
#include "support/log_capture.h"

// Last: Xlib's macros stay out of the headers above.
#include <X11/Xlib.h>

namespace korvid::ui::app {
namespace {

TEST(X11Errors, AProtocolErrorIsLoggedOnceForItsKindAndTheProgramGoesOn) {
  std::string why;
  ASSERT_TRUE(render::testing::process_display(&why)) << why;
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  korvid::testing::LogCapture logs;
  x11_errors_logged();
  // A window id no client holds: each map earns a BadWindow, each unmap another kind.
  const Window nobody = 0x7ffffff0;
  for (int i = 0; i < 3; ++i) {
    XMapWindow(d, nobody);
    XSync(d, False);
  }
  XUnmapWindow(d, nobody);
  XSync(d, False);
  size_t said = 0;
  for (const auto& l : logs.lines())
    if (l.text.rfind("x11: ", 0) == 0) ++said;
  EXPECT_EQ(said, 2u);
  XCloseDisplay(d);
}

}  // namespace
}  // namespace korvid::ui::app
