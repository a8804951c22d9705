#include "scenes.h"
namespace korvid::ui::app::scene {
int dialogs_scene(const std::filesystem::path&, const render::GpuContext&) { return 1; }
}
