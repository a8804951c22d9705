// The scenes of one program: each builds its App over DIR/base, drives it and writes its files
// into DIR; 0 when every check held.
#pragma once

#include <filesystem>

#include "korvid/ui/render/window.h"

namespace korvid::ui::app::scene {

int notes_scene(const std::filesystem::path& dir, const render::GpuContext& gpu);
int info_scene(const std::filesystem::path& dir, const render::GpuContext& gpu);
int dialogs_scene(const std::filesystem::path& dir, const render::GpuContext& gpu);
int settings_scene(const std::filesystem::path& dir, const render::GpuContext& gpu);
int drawings_scene(const std::filesystem::path& dir, const render::GpuContext& gpu);

}  // namespace korvid::ui::app::scene
