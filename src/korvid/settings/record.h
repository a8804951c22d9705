// What a plain record header needs: the colour type and the names the record kit gives a
// record's description. A header of plain structs includes this, not kit.h, so that code that
// only reads the values (the market core, the renderer's bridge) never compiles the kit; the
// .cpp that describes the record includes kit.h.
#pragma once

#include <cstdint>

namespace korvid::settings {

// A colour as the settings store it: [red, green, blue, alpha], 255 opaque.
struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  // The packed form of the render model: red in bits 0-7 ... alpha in 24-31.
  constexpr uint32_t packed() const {
    return uint32_t{r} | (uint32_t{g} << 8) | (uint32_t{b} << 16) | (uint32_t{a} << 24);
  }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

constexpr Rgba rgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return Rgba{r, g, b, a}; }

class TomlValue;
class KeyPath;

// A record header declares `const RecordDesc<R>& record_desc(const R*);` beside its struct.
template <class R>
struct RecordDesc;

// A type with a stored form of its own (a tagged union, a map with its own keys) declares its
// specialization in its header: read(value, out, path), write(value, path), text(value, out).
template <class T, class = void>
struct Codec;

}  // namespace korvid::settings
