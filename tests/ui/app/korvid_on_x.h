// The real program on a private X display that xdotool drives: the display, a configuration
// base whose first run is done (no wizard window over the main one) and the environment that
// starts the program there with its accessibility dump.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gl_env.h"
#include "support/korvid_child.h"
#include "support/temp_dir.h"

namespace korvid::testing {

struct KorvidOnX {
  ui::render::testing::PrivateXvfb xvfb;
  TempDir dir;
  std::string display;

  // Empty when the display and xdotool serve, else why not.
  std::string prepare() {
    std::string why;
    auto d = xvfb.start(&why);
    if (!d) return why;
    display = *d;
    if (x_command(display, "xdotool version").empty()) return "xdotool is missing";
    std::filesystem::create_directories(config());
    std::ofstream(config() / "app.toml") << "first_run_done = true\n";
    return {};
  }
  std::filesystem::path base() const { return dir / "base"; }
  std::filesystem::path config() const { return base() / "config"; }
  std::string dump() const { return (dir / "a11y.json").string(); }
  std::vector<std::string> env() const {
    return {"DISPLAY=" + display, "KORVID_A11Y_DUMP=" + dump(),
            "KORVID_SEAL_KEY_FILE=" + (dir / "seal" / "master.key").string()};
  }
};

}  // namespace korvid::testing
