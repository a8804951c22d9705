// A local zone at a constant offset from UTC, so that tape time texts do not hang on the
// machine's own zone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "korvid/core/tape_rows.h"

namespace korvid::testing {

class FixedOffsetZone final : public core::LocalZone {
 public:
  explicit FixedOffsetZone(int32_t offset) : offset_(offset) {}
  std::optional<core::LocalHms> to_local(int64_t t) const override {
    int64_t local = 0;
    if (__builtin_add_overflow(t, int64_t{offset_}, &local)) return std::nullopt;
    int64_t s = local % 86400;
    if (s < 0) s += 86400;
    return core::LocalHms{static_cast<int>(s / 3600), static_cast<int>(s / 60 % 60), static_cast<int>(s % 60)};
  }

 private:
  int32_t offset_;
};

inline std::shared_ptr<const core::LocalZone> fixed_offset_zone(int32_t offset_seconds) {
  return std::make_shared<FixedOffsetZone>(offset_seconds);
}

}  // namespace korvid::testing
