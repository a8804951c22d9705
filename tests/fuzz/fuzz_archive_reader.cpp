// The archive trade reader on any bytes, read as a zip and, through a zip made of them, as
// the CSV entry: never a crash, never more rows than lines, every row's fields finite.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <zip.h>

#include "korvid/history_load/archive_reader.h"

namespace {

struct Sink : korvid::history_load::ArchiveRowSink {
  uint64_t rows = 0;
  bool cancelled() const override { return false; }
  korvid::Status row(const korvid::history_load::TradeLine& t) override {
    if (!std::isfinite(t.price) || !std::isfinite(t.qty) || t.buyer_maker > 1) std::abort();
    ++rows;
    return {};
  }
};

// A zip holding the bytes as its one ".csv" entry, stored uncompressed.
std::string zip_of(std::string_view csv) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  zip_source_t* body = zip_source_buffer(za, csv.data(), csv.size(), 0);
  zip_int64_t idx = zip_file_add(za, "x.csv", body, 0);
  zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_STORE, 0);
  zip_close(za);
  std::string out;
  if (zip_source_open(src) == 0) {
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_source_read(src, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    zip_source_close(src);
  }
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (uint8_t market : {uint8_t{0}, uint8_t{1}}) {
    Sink raw;
    (void)korvid::history_load::read_archive_trades_bytes(bytes, korvid::history_load::archive_columns_of(market), raw, nullptr);
    Sink csv;
    auto s = korvid::history_load::read_archive_trades_bytes(zip_of(bytes), korvid::history_load::archive_columns_of(market), csv,
                                                        nullptr);
    if (s.ok()) {
      uint64_t lines = 1;
      for (char c : bytes) lines += c == '\n' ? 1 : 0;
      if (s->rows != csv.rows || s->rows + s->bad_rows > lines) std::abort();
    }
  }
  return 0;
}
