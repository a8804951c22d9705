// What the scene programs share: the GPU they draw with and the PNG each window becomes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "gl_env.h"
#include "korvid/core/market.h"
#include "korvid/core/price.h"
#include "korvid/ui/render/window.h"
#include "png_write.h"

namespace korvid::ui::app::scene {

// The test GPU, or null after saying why under the scene's name.
inline const render::GpuContext* scene_gpu(const char* scene) {
  std::string why;
  const render::GpuContext* gpu = render::testing::test_gpu(&why);
  if (!gpu) std::fprintf(stderr, "%s: %s\n", scene, why.c_str());
  return gpu;
}

// The book of the trade scene's instrument: ten bids from 99.49 down, ten asks from 100.00 up.
inline core::MarketState trade_scene_market(std::string symbol) {
  core::MarketState m(std::move(symbol), "");
  m.tick_size = 0.01;
  m.price_precision = 2;
  for (int i = 0; i < 10; ++i) {
    m.partial_book.bids[core::price_key(99.49 - 0.01 * i)] = static_cast<uint32_t>(10 + i);
    m.partial_book.asks[core::price_key(100.00 + 0.01 * i)] = static_cast<uint32_t>(20 + i);
  }
  m.revision = 1;
  return m;
}

// The window's last captured frame as `out`; the file and its size are printed.
inline bool save_window_png(const char* scene, const std::filesystem::path& out, const render::OsWindow& w) {
  if (auto st = render::testing::png_write(out.string(), w.captured, w.config.width, w.config.height); !st) {
    std::fprintf(stderr, "%s: %s\n", scene, st.error().message.c_str());
    return false;
  }
  std::printf("%s (%ux%u)\n", out.c_str(), w.config.width, w.config.height);
  return true;
}

}  // namespace korvid::ui::app::scene
