// SipHash-1-3 (one compression round per block, three finalisation rounds), streaming.
// Used for stable ids (accessibility nodes) and settings fingerprints, so it must give the same
// value on every run and machine.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvid {

class SipHasher13 {
 public:
  explicit SipHasher13(uint64_t k0 = 0, uint64_t k1 = 0);

  void write(const void* data, size_t size);
  void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
  void write_u8(uint8_t v) { write(&v, 1); }
  // Eight little-endian bytes, whatever the host order.
  void write_u64_le(uint64_t v);

  // Does not change the state: more writes may follow.
  uint64_t finish() const;

 private:
  uint64_t v0_, v1_, v2_, v3_;
  uint64_t tail_ = 0;  // bytes not yet forming a whole block, little-endian
  unsigned ntail_ = 0;
  uint64_t length_ = 0;
};

}  // namespace korvid
