#include "support/fake_archive.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <stdexcept>

namespace korvid::test {

namespace {

std::string build_zip(const std::vector<std::pair<std::string, std::string>>& entries, zip_int32_t method) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (src == nullptr) throw std::runtime_error("zip source");
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  if (za == nullptr) throw std::runtime_error("zip open");
  for (const auto& [name, body] : entries) {
    zip_source_t* s = zip_source_buffer(za, body.data(), body.size(), 0);
    zip_int64_t idx = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8);
    if (idx < 0) throw std::runtime_error("zip add");
    zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), method, method == ZIP_CM_DEFLATE ? 6 : 0);
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip close");
  std::string out;
  if (zip_source_open(src) == 0) {
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_source_read(src, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    zip_source_close(src);
  }
  zip_source_free(src);
  return out;
}

}  // namespace

std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  return build_zip(entries, ZIP_CM_DEFLATE);
}

std::string make_zip_with_wrong_crc(const std::string& name, const std::string& body, const std::string& served) {
  if (served.size() != body.size()) throw std::invalid_argument("make_zip_with_wrong_crc: lengths differ");
  std::string out = build_zip({{name, body}}, ZIP_CM_STORE);
  const size_t at = out.find(body);
  if (at == std::string::npos) throw std::runtime_error("make_zip_with_wrong_crc: entry not stored as it is");
  out.replace(at, served.size(), served);
  return out;
}

std::string sha256_hex(const std::string& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &n, EVP_sha256(), nullptr);
  std::string out;
  for (unsigned int i = 0; i < n; ++i) out += fmt::format("{:02x}", md[i]);
  return out;
}

std::string futures_trades_csv(const std::vector<CsvTrade>& rows, bool header) {
  std::string out = header ? "id,price,qty,quote_qty,time,is_buyer_maker\n" : "";
  uint64_t id = 1000;
  for (const CsvTrade& t : rows) {
    out += fmt::format("{},{},{},{},{},{}\n", id++, t.price, t.qty, t.price * t.qty, t.time_ms,
                       t.buyer_maker ? "true" : "false");
  }
  return out;
}

std::string spot_agg_trades_csv(const std::vector<CsvTrade>& rows, uint64_t per_second) {
  std::string out;
  uint64_t id = 500;
  for (const CsvTrade& t : rows) {
    const uint64_t time = per_second == 1000 ? t.time_ms : t.time_ms * (per_second / 1000);
    out += fmt::format("{},{},{},{},{},{},{},True\n", id, t.price, t.qty, id, id, time,
                       t.buyer_maker ? "True" : "False");
    ++id;
  }
  return out;
}

FakeArchive::FakeArchive() {
  server_.fallback([this](const FakeRequest& r) { return answer(r); });
}

void FakeArchive::put(const std::string& path, std::string bytes, Checksum checksum) {
  std::lock_guard g(mutex_);
  File& f = files_[path];
  f.bytes = std::move(bytes);
  f.checksum = checksum;
}

void FakeArchive::drop_next(const std::string& path, size_t after) {
  std::lock_guard g(mutex_);
  files_[path].drop = after;
}

void FakeArchive::ignore_range(const std::string& path) {
  std::lock_guard g(mutex_);
  files_[path].ignore_range = true;
}

FakeResponse FakeArchive::answer(const FakeRequest& r) {
  std::lock_guard g(mutex_);
  const std::string suffix = ".CHECKSUM";
  if (r.path.size() > suffix.size() && r.path.compare(r.path.size() - suffix.size(), suffix.size(), suffix) == 0) {
    auto it = files_.find(r.path.substr(0, r.path.size() - suffix.size()));
    if (it == files_.end() || it->second.checksum == Checksum::Missing) return FakeResponse{404, "missing"};
    std::string sum = it->second.checksum == Checksum::Right ? sha256_hex(it->second.bytes) : std::string(64, 'e');
    std::string name = r.path.substr(r.path.rfind('/') + 1);
    return FakeResponse{200, fmt::format("{}  {}\n", sum, name.substr(0, name.size() - suffix.size()))};
  }
  auto it = files_.find(r.path);
  if (it == files_.end()) return FakeResponse{404, "<Error>NoSuchKey</Error>"};
  File& f = it->second;
  FakeResponse resp = f.ignore_range ? FakeResponse{200, f.bytes} : FakeResponse::file(r, f.bytes);
  if (f.drop) {
    resp.drop_after = *f.drop;
    f.drop.reset();
  }
  return resp;
}

void serve_agg_trades(FakeHttpServer& server, std::vector<FakeAggTrade> trades) {
  std::sort(trades.begin(), trades.end(), [](auto& a, auto& b) { return a.id < b.id; });
  auto page = [trades](const FakeRequest& r) {
    const uint64_t end = std::stoull(r.param("endTime").value_or("18446744073709551615"));
    auto it = std::upper_bound(trades.begin(), trades.end(), end,
                               [](uint64_t e, const FakeAggTrade& t) { return e < t.time_ms; });
    auto from = it - std::min<std::ptrdiff_t>(it - trades.begin(), 1000);
    std::string body = "[";
    for (auto p = from; p != it; ++p) {
      if (p != from) body += ",";
      body += fmt::format(R"({{"a":{},"p":"{}","q":"{}","f":1,"l":1,"T":{},"m":{}}})", p->id, p->price, p->qty,
                          p->time_ms, p->buyer_maker ? "true" : "false");
    }
    return FakeResponse::json(body + "]");
  };
  server.fallback(page);
}

std::string archive_path(uint8_t market, const std::string& symbol, const std::string& period) {
  const char* prefix = market == 0 ? "/data/futures/um" : "/data/spot";
  const char* kind = market == 0 ? "trades" : "aggTrades";
  const char* span = period.size() == 7 ? "monthly" : "daily";
  return fmt::format("{}/{}/{}/{}/{}-{}-{}.zip", prefix, span, kind, symbol, symbol, kind, period);
}

}  // namespace korvid::test
