// Fingerprints of a DOM and a tape panel's settings: SipHash-1-3 (zero keys) over the record's
// TOML text as its settings file stores it, then one 0xFF byte. Row caches key on them, so any
// edit reaches the next frame without comparing whole records there.
#pragma once

#include <cstdint>
#include <optional>

#include "korvid/settings/dom.h"
#include "korvid/settings/tape.h"

namespace korvid::ui::panels {

// When the TOML text cannot be written, the hash of no input at all.
uint64_t dom_settings_fingerprint(const settings::DomPanelSettings& s);
uint64_t tape_settings_fingerprint(const settings::TapePanelSettings& s);

// A panel's fingerprint with the record it came from: the TOML text is written and hashed again
// only when the effective record differs from that one (one equality test per frame).
template <class Record, uint64_t (*Fingerprint)(const Record&)>
class SettingsFingerprint {
 public:
  uint64_t of(const Record& r) {
    if (!record_ || !(*record_ == r)) {
      record_ = r;
      value_ = Fingerprint(r);
      ++computed_;
    }
    return value_;
  }
  // How often the text was hashed (tests).
  uint64_t computed() const { return computed_; }

 private:
  std::optional<Record> record_;
  uint64_t value_ = 0;
  uint64_t computed_ = 0;
};

using DomSettingsFingerprint = SettingsFingerprint<settings::DomPanelSettings, dom_settings_fingerprint>;
using TapeSettingsFingerprint = SettingsFingerprint<settings::TapePanelSettings, tape_settings_fingerprint>;

}  // namespace korvid::ui::panels
