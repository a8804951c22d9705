/*
 * Writes a settings record as TOML text and hashes it, through one template for both panel kinds.
 */
#include "korvid/ui/panels/fingerprint.h"

#include "korvid/settings/kit.h"
#include "korvid/settings/toml_value.h"
#include "korvid/util/siphash.h"

namespace korvid::ui::panels {

namespace {

template <class R>
uint64_t fingerprint_of(const R& r) {
  SipHasher13 h;
  auto value = settings::write_as(r);
  // Nothing has been hashed yet, so records that cannot be written share one value.
  if (!value.ok() || value->as_table() == nullptr) return h.finish();
  h.write(settings::toml_render(*value->as_table()));
  // UTF-8 text cannot contain this byte, so it marks where the text ends.
  h.write_u8(0xFF);
  return h.finish();
}

}  // namespace

uint64_t dom_settings_fingerprint(const settings::DomPanelSettings& s) { return fingerprint_of(s); }
uint64_t tape_settings_fingerprint(const settings::TapePanelSettings& s) { return fingerprint_of(s); }

}  // namespace korvid::ui::panels
