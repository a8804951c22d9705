// The notes, info, dialogs, settings and drawings scenes of tools/screenshot.sh in one program
// (each program that links the App costs a link and half a gigabyte):
//   korvid_app_scenes notes|info|dialogs|settings|drawings DIR
// Uses $DISPLAY when set, otherwise a private Xvfb. Every logger is at debug on standard error.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "korvid/util/log.h"
#include "scene_support.h"
#include "scenes.h"

int main(int argc, char** argv) {
  namespace sc = korvid::ui::app::scene;
  const std::string_view name = argc > 1 ? argv[1] : "";
  using Run = int (*)(const std::filesystem::path&, const korvid::ui::render::GpuContext&);
  const struct {
    std::string_view name;
    Run run;
  } scenes[] = {{"notes", sc::notes_scene},
                {"info", sc::info_scene},
                {"dialogs", sc::dialogs_scene},
                {"settings", sc::settings_scene},
                {"drawings", sc::drawings_scene}};
  Run run = nullptr;
  for (const auto& s : scenes)
    if (s.name == name) run = s.run;
  if (argc < 3 || !run) {
    std::fprintf(stderr, "usage: korvid_app_scenes notes|info|dialogs|settings|drawings DIR\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::absolute(argv[2]);
  std::filesystem::create_directories(dir / "base" / "config");
  setenv("ZELK_CONFIG_DIR", (dir / "base").c_str(), 1);
  setenv("KORVID_SEAL_KEY_FILE", (dir / "seal" / "master.key").c_str(), 1);
  setenv("KORVID_A11Y_DUMP", (dir / "a11y.json").c_str(), 1);
  setenv("SPDLOG_LEVEL", "debug", 1);
  korvid::log::init();
  const korvid::ui::render::GpuContext* gpu = sc::scene_gpu("scenes");
  if (!gpu) return 1;
  const int code = run(dir, *gpu);
  korvid::ui::render::gpu_make_current(*gpu, nullptr);
  return code;
}
