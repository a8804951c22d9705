/*
 * Turns RGBA pixels into a PNG in memory and hands the bytes to write_file_atomic. png_encode puts
 * a filter byte before each pixel row, deflates the result and wraps it in chunks, which chunk and
 * put32 lay out byte by byte.
 */
#include "png_write.h"

#include <zlib.h>

#include "korvid/util/fileio.h"

namespace korvid::ui::render::testing {

namespace {

// Most significant byte first, as PNG requires: 258 gives 0, 0, 1, 2.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

void chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  // The length written above counts the data alone; the CRC runs from here, over type and data.
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  put32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

// rgba must hold at least w * h * 4 bytes, rows top to bottom without padding.
std::vector<std::uint8_t> png_encode(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> raw;
  raw.reserve((static_cast<std::size_t>(w) * 4 + 1) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);  // filter: none
    auto row = rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * w * 4);
    raw.insert(raw.end(), row, row + static_cast<std::ptrdiff_t>(w) * 4);
  }
  // compressBound gives the worst-case size; compress2 sets zlen to the bytes used, and resize
  // drops the rest.
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> z(zlen);
  compress2(z.data(), &zlen, raw.data(), static_cast<uLong>(raw.size()), 6);
  z.resize(zlen);

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, w);
  put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter, no interlace
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", {});
  return out;
}

Status png_write(const std::string& path, const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h) {
  auto bytes = png_encode(rgba, w, h);
  return fs::write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace korvid::ui::render::testing
